/*
 * Registers the "version" command: it prints "korvel" and the library version, and any argument at
 * all is a usage error, which the caller turns into exit status 2.
 */
#include <cstdio>

#include "Command.h"
#include "rtl/Version.h"

namespace korvel::cli {
namespace {

int RunVersion(const std::vector<std::string>& args) {
  if (!args.empty()) throw UsageError{"takes no arguments"};
  std::printf("korvel %s\n", LibraryVersion());
  return kExitOk;
}

const CommandRegistration kRegistration(
    {"version", "", "print the library version",
     "Prints \"korvel\" and the version of the library in use (as korvel --version).\n",
     "  0  printed\n"
     "  2  wrong command line\n",
     &RunVersion});

}  // namespace
}  // namespace korvel::cli
