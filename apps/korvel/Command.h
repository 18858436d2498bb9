#pragma once

#include <string>
#include <vector>

namespace korvel::cli {

// Exit statuses of the korvel program.
enum ExitCode : int { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

// Thrown by a command for a wrong command line; main prints the message and the
// command's usage and exits with kExitUsage.
struct UsageError {
  std::string Message;
};

// One sub-command of the program ("check", "eval", ...). Each command lives in its
// own cmd_<name>.cpp and registers itself with a static CommandRegistration.
struct Command {
  const char* Name;
  const char* Usage;    // arguments after the command name, e.g. "REPORT.json"
  const char* Summary;  // one line for the command list
  const char* Help;     // what it does, every option, an example (`korvel help NAME`)
  const char* Exits;    // its exit statuses, one per line; nullptr: the usual three
  int (*Run)(const std::vector<std::string>& args);
};

const std::vector<Command>& Commands();

struct CommandRegistration {
  explicit CommandRegistration(const Command& command);
};

// Options of the commands that share them, for their help texts.
extern const char* const kOptionsEnd;  // the "--" line

// Writes a warning line on standard error ("korvel COMMAND: warning: ...").
void Warn(const std::string& command, const std::string& message);

}  // namespace korvel::cli
