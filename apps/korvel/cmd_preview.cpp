// korvel preview REPORT.json [MORE.json ...] [--data NAME=SOURCE]... [--var NAME=VALUE]...: opens the preview
// window (needs a display).

#include <string>

#include "Command.h"
#include "DataBinding.h"
#include "GuiCommands.h"

namespace korvel::cli {
namespace {

const std::string kHelp =
    std::string(
    "Opens the preview window over the reports (several follow one another, each with its own\n"
    "page numbers): zoom, scrolling, printing and saving as PDF. Needs a display and the Qt parts.\n"
    "\n"
    "Options:\n")
    + kDataOptionsHelp + kOptionsEnd +
    "  -h, --help            this text\n"
    "\n"
    "Example:\n"
    "  korvel preview examples/sales-listing.json --data Sales=sales.csv\n";

const CommandRegistration kRegistration(
    {"preview", "REPORT.json [MORE.json ...] [OPTIONS]",
     "show reports in the preview window (zoom, print, save as PDF)", kHelp.c_str(),
     "  0  the window was closed\n"
     "  1  no display, no Qt parts, or a report, data or file error (one line naming it)\n"
     "  2  wrong command line\n",
     [](const std::vector<std::string>& args) { return RunGuiCommand("preview", args); }});

}  // namespace
}  // namespace korvel::cli
