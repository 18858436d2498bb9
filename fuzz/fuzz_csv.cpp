// CSV data from anywhere: loading either works or raises korvel::Exception. Text in
// memory and the same bytes in a file (read in blocks by a reader of its own) must
// give the same data set, or both fail.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "data/uCsvDataSet.h"
#include "rtl/Exception.h"

namespace {

// Loads with the options the first byte picks; "" with `failed` set when it raises.
std::string Load(std::uint8_t pick, std::string_view text, const std::string* fileName, bool& failed,
                 std::string& error) {
  korvel::TCsvDataSet ds;
  ds.Options.Delimiter = (pick & 3) == 0 ? ',' : (pick & 3) == 1 ? ';' : (pick & 3) == 2 ? '\t' : '|';
  ds.Options.InferTypes = (pick & 4) == 0;
  if (pick & 8) {
    ds.Options.ColumnTypes["a"] = korvel::ftInteger;
    ds.Options.ColumnTypes["b"] = korvel::ftDate;
    ds.Options.ColumnTypes["c"] = korvel::ftFloat;
    ds.Options.ColumnTypes["d"] = korvel::ftBoolean;
  }
  failed = false;
  try {
    if (fileName) {
      ds.FileName = *fileName;
    } else {
      ds.LoadFromText(text, "fuzz.csv");
    }
    ds.Open();
    return korvel::fuzz::DumpDataSet(ds);
  } catch (const korvel::Exception& e) {
    failed = true;
    error = e.what();
    return {};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const korvel::fuzz::TScratchFile file(".csv");
  // The first byte picks the options; the rest is the file.
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  bool memFailed = false, fileFailed = false;
  std::string memError, fileError;
  const std::string fromMemory = Load(data[0], text, nullptr, memFailed, memError);
  file.Write(text);
  const std::string fromFile = Load(data[0], text, &file.Path(), fileFailed, fileError);
  if (memFailed != fileFailed || fromMemory != fromFile) {
    std::fprintf(stderr, "memory and file differ\n--- memory (%s):\n%s\n--- file (%s):\n%s\n", memError.c_str(),
                 fromMemory.c_str(), fileError.c_str(), fromFile.c_str());
    std::abort();
  }
  return 0;
}
