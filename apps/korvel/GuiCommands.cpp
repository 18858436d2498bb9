/*
 * Loads the module that holds the Qt commands on first use and hands a command to its exported
 * entry point. LoadEntry tries the module beside the running program first, then the loader's
 * search path, and keeps the resolved function in a static so later calls skip dlopen.
 * RunGuiCommand builds a null-terminated argv, gives the module a 4096-byte message buffer and
 * maps the returned status to UsageError, Exception or a plain return.
 */
#include "GuiCommands.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "Command.h"
#include "rtl/Exception.h"

namespace korvel::cli {

namespace {

// The entry point the module exports. Returns the exit status; for a usage error
// kExitUsage and for a failure kExitFailure with the message in `message`.
using TGuiEntry = int (*)(const char* name, int argc, const char* const* argv, char* message, size_t size);

std::string ProgramFolder() {
  char buf[PATH_MAX];
  // readlink writes no terminating null, so the length n sizes the string.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

TGuiEntry LoadEntry() {
  static TGuiEntry entry = nullptr;
  if (entry != nullptr) return entry;
  const std::string beside = ProgramFolder() + "/" + kGuiModuleName;
  void* handle = ::dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
  // The first error is kept because the second dlopen would replace what dlerror reports.
  std::string error = handle == nullptr ? ::dlerror() : "";
  if (handle == nullptr) handle = ::dlopen(kGuiModuleName, RTLD_NOW | RTLD_LOCAL);  // the library path
  if (handle == nullptr)
    throw Exception(std::string("this command needs the Qt parts of Korvel, which are not available (") + error +
                    ")");
  entry = reinterpret_cast<TGuiEntry>(::dlsym(handle, "korvel_gui_command"));
  if (entry == nullptr) throw Exception(std::string(kGuiModuleName) + " has no entry point korvel_gui_command");
  return entry;
}

}  // namespace

int RunGuiCommand(const char* name, const std::vector<std::string>& args) {
  TGuiEntry entry = LoadEntry();
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  char message[4096] = {0};
  const int rc = entry(name, static_cast<int>(args.size()), argv.data(), message, sizeof message);
  if (rc == kExitUsage) throw UsageError{message};
  // A failing status with an empty message is returned, not thrown.
  if (rc != kExitOk && message[0] != '\0') throw Exception(message);
  return rc;
}

}  // namespace korvel::cli
