// korvel preview REPORT.json [MORE.json ...] [--data NAME=SOURCE]... [--var NAME=VALUE]...: opens the preview
// window (needs a display).

#include "Command.h"
#include "GuiCommands.h"

namespace korvel::cli {
namespace {

const CommandRegistration kRegistration(
    {"preview", "REPORT.json [MORE.json ...] [--data NAME=SOURCE]... [--var NAME=VALUE]...",
     "show reports in the preview window (zoom, print, save as PDF)",
     [](const std::vector<std::string>& args) { return RunGuiCommand("preview", args); }});

}  // namespace
}  // namespace korvel::cli
