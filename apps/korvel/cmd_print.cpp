// korvel print REPORT.json [MORE.json ...] [--printer NAME] [--to-pdf FILE] [data options]: prints reports.

#include "Command.h"
#include "GuiCommands.h"

namespace korvel::cli {
namespace {

const CommandRegistration kRegistration(
    {"print",
     "REPORT.json [MORE.json ...] [--printer NAME] [--to-pdf FILE] [--data NAME=SOURCE]... [--var NAME=VALUE]...",
     "print reports on the named or default printer, or through the PDF printer into a file",
     [](const std::vector<std::string>& args) { return RunGuiCommand("print", args); }});

}  // namespace
}  // namespace korvel::cli
