// korvel: the command-line front end of the library.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "Command.h"
#include "rtl/Version.h"

namespace korvel::cli {

namespace {

// A function-local static is built on first use. This lets the static CommandRegistration objects
// of other files register before main, whatever the order in which they are initialised.
std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

const char* const kUsualExits =
    "  0  done\n"
    "  1  a report, data or file error (one line naming the file, data source or element)\n"
    "  2  wrong command line\n";

void PrintUsage(FILE* out) {
  std::fprintf(out, "Usage: korvel COMMAND [ARGS...]\n\nCommands:\n");
  // Sorts a copy, so the registry keeps its registration order.
  std::vector<Command> sorted = Registry();
  std::sort(sorted.begin(), sorted.end(),
            [](const Command& a, const Command& b) { return std::string(a.Name) < b.Name; });
  for (const Command& c : sorted) std::fprintf(out, "  %-10s %s\n", c.Name, c.Summary);
  std::fprintf(out,
               "\nkorvel help COMMAND (or korvel COMMAND --help) describes a command's options.\n"
               "korvel --version prints the version.\n");
}

void PrintCommandHelp(FILE* out, const Command& c) {
  std::string summary = c.Summary;
  // Capitalises a leading ASCII lowercase letter (32 is the distance from 'a' to 'A'): "print the
  // library version" becomes "Print the library version.", because the format adds the full stop.
  if (!summary.empty() && summary[0] >= 'a' && summary[0] <= 'z') summary[0] = static_cast<char>(summary[0] - 32);
  // A command with null Exits gets the shared exit-status text.
  std::fprintf(out, "Usage: korvel %s %s\n\n%s.\n\n%s\nExit status:\n%s", c.Name, c.Usage, summary.c_str(), c.Help,
               c.Exits ? c.Exits : kUsualExits);
}

const Command* FindCommand(const std::string& name) {
  const auto& commands = Registry();
  auto it = std::find_if(commands.begin(), commands.end(), [&](const Command& c) { return name == c.Name; });
  // The pointer points into the registry vector, so it stays valid only while no further command
  // is registered.
  return it == commands.end() ? nullptr : &*it;
}

// True when --help (or -h) comes before the "--" that ends the options.
bool AsksForHelp(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    // A "-h" after "--" is an argument, not a request for help.
    if (a == "--") return false;
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

}  // namespace

const char* const kOptionsEnd =
    "  --                    end of the options: every later argument is taken as written\n";

const std::vector<Command>& Commands() { return Registry(); }

CommandRegistration::CommandRegistration(const Command& command) { Registry().push_back(command); }

void Warn(const std::string& command, const std::string& message) {
  std::fprintf(stderr, "korvel %s: warning: %s\n", command.c_str(), message.c_str());
}

}  // namespace korvel::cli

int main(int argc, char** argv) {
  using namespace korvel::cli;
  // With no command, the usage goes to standard error with exit status 2, unlike an explicit
  // --help, which goes to standard output with status 0.
  if (argc < 2) {
    PrintUsage(stderr);
    return kExitUsage;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h") {
    PrintUsage(stdout);
    return kExitOk;
  }
  if (name == "help") {
    if (argc == 2) {
      PrintUsage(stdout);
      return kExitOk;
    }
    const Command* c = FindCommand(argv[2]);
    // Both "help a b" and "help nosuch" print usage to standard error and exit 2, each with its
    // own message first.
    if (argc > 3 || !c) {
      if (argc > 3)
        std::fprintf(stderr, "korvel help: one command at a time\n");
      else
        std::fprintf(stderr, "korvel help: unknown command '%s'\n", argv[2]);
      PrintUsage(stderr);
      return kExitUsage;
    }
    PrintCommandHelp(stdout, *c);
    return kExitOk;
  }
  if (name == "--version") {
    std::printf("korvel %s\n", korvel::LibraryVersion());
    return kExitOk;
  }
  const Command* c = FindCommand(name);
  if (!c) {
    std::fprintf(stderr, "korvel: unknown command '%s'\n", name.c_str());
    PrintUsage(stderr);
    return kExitUsage;
  }
  // The command receives only the arguments after its name.
  std::vector<std::string> args(argv + 2, argv + argc);
  // Checked before Run, so "--help" anywhere before "--" prints the help even when the other
  // arguments are wrong.
  if (AsksForHelp(args)) {
    PrintCommandHelp(stdout, *c);
    return kExitOk;
  }
  try {
    return c->Run(args);
  } catch (const UsageError& e) {
    // A usage error prints the command's usage line and points to its help. Other errors print
    // only the one message line.
    std::fprintf(stderr, "korvel %s: %s\nUsage: korvel %s %s\nkorvel help %s describes every option.\n", c->Name,
                 e.Message.c_str(), c->Name, c->Usage, c->Name);
    return kExitUsage;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvel %s: %s\n", c->Name, e.what());
    return kExitFailure;
  }
}
