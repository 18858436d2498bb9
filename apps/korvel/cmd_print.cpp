// korvel print REPORT.json [MORE.json ...] [--printer NAME] [--to-pdf FILE] [data options]: prints reports.

#include <string>

#include "Command.h"
#include "DataBinding.h"
#include "GuiCommands.h"

namespace korvel::cli {
namespace {

// Uses the same shared data-option and end-of-options texts as the preview help, with the printer
// options written out before them; defined before kRegistration so its c_str() comes from an
// initialized string.
const std::string kHelp =
    std::string(
    "Prints the reports, one print job each, on the default printer, on a named one, or through\n"
    "the PDF printer into a file. On a printer, the paper turns with the report's page (landscape\n"
    "or portrait) and the page is fitted to it whole. Needs the Qt parts (no display). Qt's own\n"
    "messages stay off standard error unless QT_LOGGING_RULES asks for them.\n"
    "\n"
    "Options:\n"
    "  --printer NAME        the printer (name or description, any letter case); an error when\n"
    "                        no printer has that name\n"
    "  --to-pdf FILE         print into FILE through the PDF printer (a single report); each\n"
    "                        page has the report's page size. When FILE cannot be written the\n"
    "                        error says why (no such folder, not a folder, permission denied)\n")
    + kDataOptionsHelp + kOptionsEnd +
    "  -h, --help            this text\n"
    "\n"
    "Example:\n"
    "  korvel print examples/sales-listing.json --to-pdf printout.pdf --data Sales=sales.csv\n";

// Forwards to RunGuiCommand with the name "print" and the arguments unchanged; only the name
// differs from the preview command's call.
const CommandRegistration kRegistration(
    {"print", "REPORT.json [MORE.json ...] [--printer NAME | --to-pdf FILE] [OPTIONS]",
     "print reports on the named or default printer, or through the PDF printer into a file", kHelp.c_str(),
     "  0  the reports were sent to the printer\n"
     "  1  no printer, no Qt parts, or a report, data or file error (one line naming it)\n"
     "  2  wrong command line\n",
     [](const std::vector<std::string>& args) { return RunGuiCommand("print", args); }});

}  // namespace
}  // namespace korvel::cli
