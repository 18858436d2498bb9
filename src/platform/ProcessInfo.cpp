/*
 * Finds where the running program and the module holding a code address lie on disk, through
 * /proc/self/exe and dladdr, and reads environment variables; each function returns an empty
 * string when it cannot tell.
 */
#include "platform/ProcessInfo.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace korvel {

std::string ProgramFolder() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return {};
  std::string folder = exe.parent_path().string();
  // The trailing slash lets callers append a file name directly; a folder that already ends in "/"
  // (the root) gets no second one.
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string ModuleFileName(const void* Address) {
  Dl_info info{};
  std::error_code ec;
  if (::dladdr(Address, &info) == 0 || !info.dli_fname || !*info.dli_fname) {
    // The main program may be reported without a name.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
  }
  // Links and relative parts are resolved; when that fails, the name as dladdr gave it is returned
  // instead.
  const std::filesystem::path path = std::filesystem::canonical(info.dli_fname, ec);
  return ec ? std::string(info.dli_fname) : path.string();
}

std::string GetEnvironmentVariable(const std::string& Name) {
  const char* value = std::getenv(Name.c_str());
  return value ? std::string(value) : std::string();
}

}  // namespace korvel
