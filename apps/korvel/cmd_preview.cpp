// korvel preview REPORT.json [MORE.json ...] [--data NAME=SOURCE]... [--var NAME=VALUE]...: opens the preview
// window (needs a display).

#include "Command.h"
#include "GuiCommands.h"

namespace korvel::cli {
namespace {

const char* const kHelp =
    "Opens the preview window over the reports (several follow one another, each with its own\n"
    "page numbers): zoom, scrolling, printing and saving as PDF. Needs a display and the Qt parts.\n"
    "\n"
    "Options:\n"
    "  --data NAME=SOURCE    bind a data source (repeatable); SOURCE as for render\n"
    "  --var NAME=VALUE      set a report variable (repeatable)\n"
    "  --                    ends the options\n"
    "  -h, --help            this text\n"
    "\n"
    "Example:\n"
    "  korvel preview examples/sales-listing.json --data Sales=sales.csv\n";

const CommandRegistration kRegistration(
    {"preview", "REPORT.json [MORE.json ...] [OPTIONS]",
     "show reports in the preview window (zoom, print, save as PDF)", kHelp,
     "  0  the window was closed\n"
     "  1  no display, no Qt parts, or a report, data or file error (one line naming it)\n"
     "  2  wrong command line\n",
     [](const std::vector<std::string>& args) { return RunGuiCommand("preview", args); }});

}  // namespace
}  // namespace korvel::cli
