// korvel preview REPORT.json [MORE.json ...] [--data NAME=SOURCE]... [--var NAME=VALUE]...: opens the preview
// window (needs a display).

#include <string>

#include "Command.h"
#include "DataBinding.h"
#include "GuiCommands.h"

namespace korvel::cli {
namespace {

// Built at start-up from the shared texts for the data options and the end of the options; it is
// defined before kRegistration, so the c_str() taken there points into a string that is already
// initialized and lives as long as the program.
const std::string kHelp =
    std::string(
    "Opens the preview window over the reports (several follow one another, each with its own\n"
    "page numbers and its own page size): zoom, scrolling, printing and saving as PDF. Needs a\n"
    "display and the Qt parts.\n"
    "\n"
    "Keys in the window:\n"
    "  Up, Down, Left, Right   scroll a little\n"
    "  PageDown, PageUp        a screen further within a page taller than the window, else the\n"
    "                          next or previous page\n"
    "  Home, End               the top or the bottom of the current page\n"
    "  Ctrl+Home, Ctrl+End     the first or the last page\n"
    "  Ctrl+G                  go to a page by its number\n"
    "  Ctrl+Plus, Ctrl+Minus   zoom in or out by 25 % (also keypad + and -); Ctrl with the mouse\n"
    "                          wheel zooms at the pointer; the current page stays in view\n"
    "  Ctrl+0, Ctrl+2, Ctrl+1  fit the page, fit the width, 100 %\n"
    "  Ctrl+P, Ctrl+S, Escape  print, save as PDF, close\n"
    "The toolbar shows the current page (\"Page 8 of 490\").\n"
    "\n"
    "Options:\n")
    + kDataOptionsHelp + kOptionsEnd +
    "  -h, --help            this text\n"
    "\n"
    "Example:\n"
    "  korvel preview examples/sales-listing.json --data Sales=sales.csv\n";

// The lambda passes the command name "preview" and all of its arguments unchanged to
// RunGuiCommand; this file supplies only that name and the texts, and the exit-code text describes
// what that call returns.
const CommandRegistration kRegistration(
    {"preview", "REPORT.json [MORE.json ...] [OPTIONS]",
     "show reports in the preview window (zoom, print, save as PDF)", kHelp.c_str(),
     "  0  the window was closed\n"
     "  1  no display, no Qt parts, or a report, data or file error (one line naming it)\n"
     "  2  wrong command line\n",
     [](const std::vector<std::string>& args) { return RunGuiCommand("preview", args); }});

}  // namespace
}  // namespace korvel::cli
