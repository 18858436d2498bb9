// korvel check REPORT.json: loads a report definition and prints a summary of it.

#include <cstdio>
#include <string>

#include "Command.h"
#include "report/uReportDef.h"

namespace korvel::cli {
namespace {

std::string Num(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

int RunCheck(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  bool optionsEnded = false;
  for (const std::string& a : args) {
    if (!optionsEnded && a == "--")
      optionsEnded = true;
    else if (!optionsEnded && a.size() > 1 && a[0] == '-')
      throw UsageError{"unknown option \"" + a + "\""};
    else
      files.push_back(a);
  }
  if (files.size() != 1 || files[0].empty()) throw UsageError{"expects one report file"};
  const std::string& file = files[0];
  TReportPage page;
  page.LoadFromFile(file);

  std::printf("%s: report definition version %s\n", file.c_str(), page.LoadedVersion().c_str());
  std::printf("page %d x %d pt, margins top %s, bottom %s, left %s, right %s\n", page.PageWidth, page.PageHeight,
              Num(page.MarginTop).c_str(), Num(page.MarginBottom).c_str(), Num(page.MarginLeft).c_str(),
              Num(page.MarginRight).c_str());
  if (!page.PdfTitle.empty()) std::printf("title \"%s\"\n", page.PdfTitle.c_str());
  std::printf("%zu band%s\n", page.Bands().size(), page.Bands().size() == 1 ? "" : "s");
  int index = 0;
  for (const auto& band : page.Bands()) {
    const size_t elements = band->Elements().size();
    std::printf("  %2d %-14s height %-6s data source %-12s %zu element%s\n", ++index, BandTypeNames[band->BandType],
                Num(band->Height).c_str(), band->DataSourceName.empty() ? "-" : band->DataSourceName.c_str(),
                elements, elements == 1 ? "" : "s");
  }
  return kExitOk;
}

const CommandRegistration kRegistration(
    {"check", "REPORT.json", "load a report definition and print a summary of it",
     "Loads the report definition as the renderer does and prints its version, page setup, title\n"
     "and bands.\n"
     "\n"
     "Options:\n"
     "  --                    end of the options\n"
     "  -h, --help            this text\n"
     "\n"
     "Example:\n"
     "  korvel check examples/invoice.json\n",
     "  0  the report loads\n"
     "  1  it does not (one line naming the file and the band or element at fault)\n"
     "  2  wrong command line\n",
     &RunCheck});

}  // namespace
}  // namespace korvel::cli
