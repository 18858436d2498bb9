#pragma once

// The commands that need the Qt parts (preview, print, snapshot) live in a module
// loaded only when one of them runs, so that every other command never loads Qt.

#include <string>
#include <vector>

namespace korvel::cli {

// File name of the module, looked for beside the korvel program first.
constexpr const char* kGuiModuleName = "libkorvel_cli_gui.so";

// Runs the command `name` of the module. Throws UsageError for a wrong command line
// and Exception for a failure (a missing module included).
int RunGuiCommand(const char* name, const std::vector<std::string>& args);

}  // namespace korvel::cli
