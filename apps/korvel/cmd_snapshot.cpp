// korvel snapshot REPORT.json -o PAGE.png [--page N] [--zoom Z] [data options]: one preview page as a picture
// (PNG, or JPEG for a .jpg/.jpeg name; -o - writes the PNG to standard output).

#include <string>

#include "Command.h"
#include "DataBinding.h"
#include "GuiCommands.h"

namespace korvel::cli {
namespace {

const std::string kHelp =
    std::string(
    "Draws one page of the report as the preview shows it and writes it as a PNG picture (at most\n"
    "8000 pixels a side, the page's aspect ratio kept). Needs the Qt parts (no display).\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE     the picture to write: PNG, or JPEG (quality 90) when FILE ends in .jpg\n"
    "                        or .jpeg (any letter case); any other name, one without an extension\n"
    "                        too, gets PNG; - writes the PNG to standard output\n"
    "  --page N              the page, counted from 1 (default 1)\n"
    "  --zoom Z              the zoom, 1 = 96 pixels per inch (above 0, up to 100; default 1)\n")
    + kDataOptionsHelp + kOptionsEnd +
    "  -h, --help            this text\n"
    "\n"
    "Example:\n"
    "  korvel snapshot examples/sales-listing.json -o page2.png --page 2 --zoom 1.5 --data Sales=sales.csv\n"
    "  korvel snapshot examples/sales-listing.json -o - --data Sales=sales.csv | display\n";

const CommandRegistration kRegistration(
    {"snapshot", "REPORT.json -o PAGE.png [--page N] [--zoom Z] [OPTIONS]",
     "write one page of the preview as a PNG (or JPEG) picture (page 1 at zoom 1, 96 pixels per inch, by default)",
     kHelp.c_str(),
     "  0  the picture was written\n"
     "  1  no Qt parts, or a report, data or file error (one line naming it)\n"
     "  2  wrong command line\n",
     [](const std::vector<std::string>& args) { return RunGuiCommand("snapshot", args); }});

}  // namespace
}  // namespace korvel::cli
