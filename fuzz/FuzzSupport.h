#pragma once

// Helpers shared by the fuzz targets.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "data/uDataSet.h"
#include "rtl/Exception.h"

namespace korvel::fuzz {

// A file of this process under the temporary folder, made on first use and removed
// at exit; Write replaces its content.
class TScratchFile {
 public:
  explicit TScratchFile(const std::string& suffix) {
    const char* dir = std::getenv("TMPDIR");
    FPath = std::string(dir && *dir ? dir : "/tmp") + "/korvel-fuzz-" + std::to_string(::getpid()) + suffix;
  }
  ~TScratchFile() { std::remove(FPath.c_str()); }
  const std::string& Path() const { return FPath; }
  void Write(std::string_view bytes) const {
    std::ofstream out(FPath, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();
  }

 private:
  std::string FPath;
};

// Everything an open data set holds, as text: field names and types, then every
// record's values (kind and text), so two loads can be compared.
inline std::string DumpDataSet(TDataSet& ds) {
  std::string out;
  const int fields = ds.FieldCount();
  for (int i = 0; i < fields; ++i)
    out += ds.Fields(i).FieldName() + ":" + std::to_string(static_cast<int>(ds.Fields(i).DataType())) + "\n";
  for (ds.First(); !ds.Eof(); ds.Next()) {
    for (int i = 0; i < fields; ++i) {
      const Variant v = ds.Fields(i).Value();
      out += std::to_string(static_cast<int>(v.Kind())) + "=";
      try {
        out += v.ToString();
      } catch (const Exception&) {
        out += "?";
      }
      out += '\t';
    }
    out += '\n';
  }
  return out;
}

}  // namespace korvel::fuzz
