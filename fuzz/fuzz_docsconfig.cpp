// A user-dirs.dirs file with any content, read for the documents folder: the answer
// is always an absolute path without a trailing slash (or "/"), never a crash.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/DocumentsFolder.h"

namespace {

// $XDG_CONFIG_HOME of this process, with the file the fuzzer writes.
struct TConfigHome {
  std::string Dir;
  std::string File;
  TConfigHome() {
    const char* tmp = std::getenv("TMPDIR");
    Dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvel-fuzz-config-" + std::to_string(::getpid());
    ::mkdir(Dir.c_str(), 0700);
    File = Dir + "/user-dirs.dirs";
    ::setenv("XDG_CONFIG_HOME", Dir.c_str(), 1);
    ::setenv("HOME", "/home/fuzz", 1);
  }
  ~TConfigHome() {
    std::remove(File.c_str());
    ::rmdir(Dir.c_str());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const TConfigHome home;
  std::FILE* f = std::fopen(home.File.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  const std::string folder = korvel::DocumentsFolder();
  if (folder.empty() || folder.front() != '/' || (folder.size() > 1 && folder.back() == '/')) {
    std::fprintf(stderr, "documents folder \"%s\"\n", folder.c_str());
    std::abort();
  }
  if (folder.find('\0') != std::string::npos || folder.find('\n') != std::string::npos) std::abort();
  return 0;
}
