// korvel check REPORT.json [MORE.json ...] [--data NAME=SOURCE]... [--strict] [--quiet]:
// loads report definitions, prints a summary of each with the fonts and pictures it
// needs, and warns about what would go wrong silently: unknown keys, unrecognised
// names, numbers and switches written as text, data sources not bound, fonts not on
// this machine, pictures not found; expressions the evaluator reads only in part,
// unknown functions and argument counts, subreport files not found, group bands the
// walk never prints, and (with data bound) names that are no field of that data and
// aggregates whose field two data sources share.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Command.h"
#include "DataBinding.h"
#include "engine/uReportCheck.h"
#include "engine/uReportInspect.h"
#include "report/uReportDef.h"
#include "report/uReportLint.h"

namespace korvel::cli {
namespace {

std::string Num(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

std::string FaceName(const TReportFontUse& f) {
  std::string name = f.Name;
  if (f.Bold) name += " bold";
  if (f.Italic) name += " italic";
  return name;
}

void PrintSummary(const std::string& file, const TReportPage& page) {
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
}

// Characters as "text" (U+XXXX U+YYYY).
std::string CharList(const std::u32string& chars) {
  std::string codes, text;
  for (char32_t c : chars) {
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else if (c < 0x800) {
      text += static_cast<char>(0xC0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      text += static_cast<char>(0xE0 | (c >> 12));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | (c >> 18));
      text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%sU+%04X", codes.empty() ? "" : " ", static_cast<unsigned>(c));
    codes += buf;
  }
  return "\"" + text + "\" (" + codes + ")";
}

// Warning lines of one run, printed together after the summaries.
class TWarnings {
 public:
  void Add(const std::string& file, const std::string& where, const std::string& message) {
    FLines.push_back((file.empty() ? std::string() : file + ": ") + "warning: " + (where.empty() ? "" : where + ": ") +
                     message);
  }
  int Print() const {
    for (const std::string& line : FLines) std::printf("%s\n", line.c_str());
    if (!FLines.empty()) std::printf("%zu warning%s\n", FLines.size(), FLines.size() == 1 ? "" : "s");
    return static_cast<int>(FLines.size());
  }

 private:
  std::vector<std::string> FLines;
};

int RunCheck(const std::vector<std::string>& args) {
  // --strict is this command's own; the rest reads as for render and pages.
  bool strict = false;
  std::vector<std::string> rest;
  bool optionsEnded = false;
  for (const std::string& a : args) {
    if (a == "--") optionsEnded = true;
    if (!optionsEnded && a == "--strict")
      strict = true;
    else
      rest.push_back(a);
  }
  const TReportRunOptions options = ParseReportRunOptions(rest, /*allowOutput=*/false);
  TDataBinding binding(options);

  TWarnings warnings;
  std::vector<TDataSourceUse> dataUses;
  std::vector<std::unique_ptr<TReportPage>> pages;
  for (const std::string& file : options.Reports) {
    pages.push_back(std::make_unique<TReportPage>());
    TReportPage& page = *pages.back();
    // Read once: the loader and the warnings look at the same bytes, so a pipe or a
    // FIFO works as a file does.
    const std::vector<TLintWarning> lint = LoadAndLintReportFile(page, file);
    if (!options.Quiet) PrintSummary(file, page);

    for (const TLintWarning& w : lint) warnings.Add(file, w.Where, w.Message);

    std::vector<TDataSourceUse> uses = ReportDataSourceUses(page, file);
    if (!options.Quiet && !uses.empty()) {
      std::vector<std::string> names;
      for (const TDataSourceUse& u : uses) {
        const std::string name = u.Name.empty() ? "(the default data source)" : u.Name;
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
      }
      std::string line = "data sources read:";
      for (const std::string& n : names) line += " " + n;
      std::printf("%s\n", line.c_str());
    }
    dataUses.insert(dataUses.end(), uses.begin(), uses.end());

    const std::vector<TReportFontUse> fonts = ReportFontUses(page, file);
    if (!options.Quiet && !fonts.empty()) std::printf("fonts:\n");
    for (const TReportFontUse& f : fonts) {
      const std::string path = f.File.empty() ? "no font file at all" : f.File;
      if (!options.Quiet)
        std::printf("  %-24s %s%s\n", (FaceName(f) + ":").c_str(), f.Found ? "" : "not found, set in Arial: ",
                    path.c_str());
      if (!f.Found)
        warnings.Add(file, f.Where,
                     "font \"" + FaceName(f) + "\" is not on this machine: the text is set in Arial (" + path + ")");
    }

    // Characters the element's font lacks: set in another installed face, or drawn
    // as empty boxes when no installed face has them.
    const std::vector<TReportTextCoverage> coverage = ReportTextCoverage(page, file);
    bool fallbackHeading = false;
    for (const TReportTextCoverage& c : coverage) {
      for (const TReportTextCoverage::TFallback& f : c.Fallbacks) {
        if (options.Quiet) break;
        if (!fallbackHeading) std::printf("font fallback:\n");
        fallbackHeading = true;
        std::printf("  %s: %s set in %s\n", c.Where.c_str(), CharList(f.Chars).c_str(), f.FaceFile.c_str());
      }
      if (!c.Missing.empty())
        warnings.Add(c.File, c.Where,
                     "no installed font has " + CharList(c.Missing) + ": they are drawn as empty boxes");
    }

    const std::vector<TReportImageUse> images = ReportImageUses(page, file);
    if (!options.Quiet && !images.empty()) std::printf("images:\n");
    for (const TReportImageUse& i : images) {
      if (!options.Quiet)
        std::printf("  %-24s %s%s\n", (i.ImageFile + ":").c_str(), i.Path.c_str(),
                    !i.Found ? " (not found)" : !i.Readable ? " (not a picture)" : "");
      if (!i.Found)
        warnings.Add(i.File, i.Where,
                     "image \"" + i.ImageFile + "\" is not found (looked for " + i.Path + "): nothing is drawn");
      else if (!i.Readable)
        warnings.Add(i.File, i.Where,
                     "image \"" + i.ImageFile + "\" (" + i.Path + ") cannot be drawn: " + i.Problem +
                         ": rendering fails");
    }
  }

  // The data of the command line against what the reports read. Files are read as
  // render reads them; SQLite queries are prepared, not run, which tells their fields.
  TReportCheckData data;
  data.Fields = binding.ReadFieldNames();
  for (const std::string& w : binding.Warnings(dataUses)) warnings.Add("", "", w);

  // What the texts, data fields, group conditions and columns read, against the data
  // bound (names are resolved only when there is some).
  for (const auto& [name, value] : options.Variables) data.Variables.push_back(name);
  for (size_t i = 0; i < pages.size(); ++i)
    for (const TReportCheckWarning& w : CheckReportReferences(*pages[i], options.Reports[i], data))
      warnings.Add(w.File, w.Where, w.Message);

  const int count = warnings.Print();
  return strict && count > 0 ? kExitFailure : kExitOk;
}

std::string Help() {
  return std::string(
             "Loads each report definition as the renderer does and prints a summary: version, page setup,\n"
             "title, bands, the data sources it reads, the font file each font name resolves to on this\n"
             "machine and the pictures it shows. Then it warns about what rendering would pass over in\n"
             "silence: unknown keys (with the key probably meant), kinds, alignments and scale modes it\n"
             "does not recognise (they read as the default), numbers and true/false written as text,\n"
             "colours that are not colours, a data source read but not bound (or bound but never read),\n"
             "fonts not on this machine and pictures that cannot be found or read. Subreports count for\n"
             "data sources, fonts and pictures.\n"
             "\n"
             "Texts, data fields, group conditions and data-table columns are read as the evaluator reads\n"
             "them: a bracket or quote left open, a missing value or anything the expression ends before\n"
             "is named with its character position, and so are unknown functions and calls with the wrong\n"
             "number of arguments. Subreport files that are not there and group headers or footers placed\n"
             "where the band walk never prints them are named too. With --data, every field name is\n"
             "resolved against the fields of the bound data (variables, --var names and PageNo,\n"
             "TotalPages, RecordNo, Date, Time and DateTime are no fields), with the name probably meant,\n"
             "and an aggregate such as SUM(amount) whose field both a master and its detail data have is\n"
             "called ambiguous, with the data source it reads and how to qualify it. SQLite queries are\n"
             "prepared to learn their fields, not run.\n"
             "\n"
             "Options:\n") +
         kDataOptionsHelp +
         "  --strict              warnings fail the check (exit status 1)\n"
         "  -q, --quiet           print only the warnings\n" +
         kOptionsEnd +
         "  -h, --help            this text\n"
         "\n"
         "Example:\n"
         "  korvel check examples/invoice.json --data 'Invoices=sqlite:examples/data/shop.db:SELECT * FROM invoices'"
         " \\\n"
         "      --data 'Lines=sqlite:examples/data/shop.db:SELECT * FROM invoice_lines' --strict\n";
}

const std::string kHelp = Help();

const CommandRegistration kRegistration(
    {"check", "REPORT.json [MORE.json ...] [OPTIONS]", "check report definitions and print a summary of each",
     kHelp.c_str(),
     "  0  the reports load (warnings may have been printed)\n"
     "  1  a report does not load (one line naming the file and the band or element at fault), a data\n"
     "     source cannot be opened, or --strict and there were warnings\n"
     "  2  wrong command line\n",
     &RunCheck});

}  // namespace
}  // namespace korvel::cli
