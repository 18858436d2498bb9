// korvel snapshot REPORT.json -o PAGE.png [--page N] [--zoom Z] [data options]: one preview page as a picture.

#include "Command.h"
#include "GuiCommands.h"

namespace korvel::cli {
namespace {

const CommandRegistration kRegistration(
    {"snapshot", "REPORT.json -o PAGE.png [--page N] [--zoom Z] [--data NAME=SOURCE]... [--var NAME=VALUE]...",
     "write one page of the preview as a PNG picture (page 1 at zoom 1, 96 pixels per inch, by default)",
     [](const std::vector<std::string>& args) { return RunGuiCommand("snapshot", args); }});

}  // namespace
}  // namespace korvel::cli
