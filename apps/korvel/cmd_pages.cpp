// korvel pages REPORT.json [MORE.json ...] [--data NAME=SOURCE]... [--var NAME=VALUE]... [--max-pages N]
// [--timeout S] [--max-memory MB]: prints how
// many pages the reports produce with the given data.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Command.h"
#include "DataBinding.h"
#include "engine/uReportInspect.h"
#include "engine/uReportEngine.h"
#include "report/uReportDef.h"

namespace korvel::cli {
namespace {

// Loads every report, binds the data once into a single engine, then counts each report's pages in
// argument order with that same engine.
int RunPages(const std::vector<std::string>& args) {
  const TReportRunOptions options = ParseReportRunOptions(args, /*allowOutput=*/false, /*allowLimits=*/true);
  // Held until the function returns, so the limits cover loading the reports, opening the data and
  // every count.
  const TRunBudgetScope budget(options.Limits);
  TDataBinding binding(options);
  // Each page is owned through a unique_ptr so it keeps its address while the vector grows.
  std::vector<std::unique_ptr<TReportPage>> pages;
  std::vector<TDataSourceUse> uses;
  for (const std::string& file : options.Reports) {
    pages.push_back(std::make_unique<TReportPage>());
    pages.back()->LoadFromFile(file);
    // The data sources each report reads, gathered across all reports for the warnings about
    // unbound and unread data.
    for (TDataSourceUse& use : ReportDataSourceUses(*pages.back(), file)) uses.push_back(std::move(use));
  }
  TReportEngine engine;
  binding.Bind(engine);
  if (!options.Quiet)
    for (const std::string& w : binding.Warnings(uses)) Warn("pages", w);
  // Runs after Bind, on an engine that already holds the bound data sources.
  engine.AutoDiscoverDataSources();
  engine.InjectSystemVariables();

  long total = 0;
  std::vector<int> counts;
  for (size_t i = 0; i < pages.size(); ++i) {
    engine.SetReportFile(options.Reports[i]);  // subreports are found beside their report
    counts.push_back(engine.CountReportPages(*pages[i]));
    // The counts are ints and the total a long; two reports A and B of 3 and 5 pages print "3\tA",
    // "5\tB" and "8\ttotal".
    total += counts.back();
  }
  if (options.Reports.size() == 1) {
    std::printf("%d\n", counts.front());
  } else {
    for (size_t i = 0; i < counts.size(); ++i) std::printf("%d\t%s\n", counts[i], options.Reports[i].c_str());
    std::printf("%ld\ttotal\n", total);
  }
  return kExitOk;
}

std::string Help() {
  return std::string(
             "Prints the page count of each report with the given data: one number for one report;\n"
             "for several, one line per report (count, tab, file) and a last line with the total.\n"
             "\n"
             "Options:\n") +
         kDataOptionsHelp + kBudgetOptionsHelp +
         "  -q, --quiet           no warnings\n" + kOptionsEnd +
         "  -h, --help            this text\n"
         "\n"
         "Warnings about data sources are those of korvel render.\n"
         "\n"
         "Example:\n"
         "  korvel pages examples/sales-listing.json --data Sales=examples/data/sales.csv\n";
}

// Defined above kRegistration, so within this file's in-order initialization the text exists
// before its c_str() is taken.
const std::string kHelp = Help();

// No exit-code text is given for this command (nullptr).
const CommandRegistration kRegistration(
    {"pages", "REPORT.json [MORE.json ...] [OPTIONS]",
     "print the number of pages a report produces (one line per report and a total for several)", kHelp.c_str(),
     nullptr, &RunPages});

}  // namespace
}  // namespace korvel::cli
