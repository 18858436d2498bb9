// korvel render REPORT.json [MORE.json ...] -o OUT.pdf [--data NAME=SOURCE]... [--var NAME=VALUE]...
// [--title T] [--author A] [--subject S] [--keywords K] [--creator C] [--max-pages N] [--timeout S]
// [--max-memory MB] [--quiet]:
// renders one or more reports into one PDF file (or standard output with -o -), or with
// --burst FIELD one report into one file per value of a master field (Burst.cpp).

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Burst.h"
#include "Command.h"
#include "DataBinding.h"
#include "engine/uReportInspect.h"
#include "engine/uReportEngine.h"
#include "report/uReportDef.h"

namespace korvel::cli {
namespace {

// A "page N of M" line on standard error, redrawn in place; only on a terminal.
class TProgressLine {
 public:
  explicit TProgressLine(bool enabled) : FEnabled(enabled && ::isatty(STDERR_FILENO) == 1) {}
  ~TProgressLine() { Clear(); }

  void Show(const std::string& report, int page, int total) {
    if (!FEnabled) return;
    std::fprintf(stderr, "\r\033[K%s: page %d of %d", report.c_str(), page, total);
    std::fflush(stderr);
    FShown = true;
  }
  void Clear() {
    if (!FShown) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    FShown = false;
  }

 private:
  bool FEnabled;
  bool FShown = false;
};

// What the reports read, for the warnings about unbound and unread data.
std::vector<TDataSourceUse> UsesOf(const std::vector<std::unique_ptr<TReportPage>>& pages,
                                   const std::vector<std::string>& reports) {
  std::vector<TDataSourceUse> uses;
  for (size_t i = 0; i < pages.size(); ++i)
    for (TDataSourceUse& use : ReportDataSourceUses(*pages[i], reports[i])) uses.push_back(std::move(use));
  return uses;
}

int RunRender(const std::vector<std::string>& args) {
  const TReportRunOptions options = ParseReportRunOptions(args, /*allowOutput=*/true, /*allowLimits=*/true);
  if (options.Burst.empty() && (!options.Shard.empty() || !options.ShardFromEnv.empty()))
    throw UsageError{"--shard and --shard-from-env split a burst: give --burst FIELD too"};
  if (!options.Burst.empty()) {
    // One budget for the whole burst: the time limit covers every file, the page limit each file.
    const TRunBudgetScope budget(options.Limits);
    return RenderBurst(options);
  }
  const bool toStdout = options.Output == "-";
  if (toStdout && ::isatty(STDOUT_FILENO) == 1)
    throw UsageError{"-o - writes the PDF to standard output, which is a terminal here; redirect it"};
  CheckOutputIsNoInput(options);
  // The limits hold from here on: reading the reports and the data, and both passes.
  const TRunBudgetScope budget(options.Limits);
  TDataBinding binding(options);
  // Each report is read once (a pipe or FIFO can be read only once) and the pages are
  // what both the warnings and the export look at.
  std::vector<std::unique_ptr<TReportPage>> loaded;
  std::vector<TReportPage*> pages;
  for (const std::string& file : options.Reports) {
    loaded.push_back(std::make_unique<TReportPage>());
    loaded.back()->LoadFromFile(file);
    pages.push_back(loaded.back().get());
  }
  const std::vector<std::string> warnings = binding.Warnings(UsesOf(loaded, options.Reports));
  CheckOutputIsNoReferencedFile(options, pages);
  TReportEngine engine;
  binding.Bind(engine);
  // Told once the data is open, so that an error is the only line of a failed run.
  if (!options.Quiet)
    for (const std::string& w : warnings) Warn("render", w);

  TProgressLine progress(!options.Quiet);
  // Warnings of the runs (a column whose totals leave values out), each message once.
  std::set<std::string> told;
  if (!options.Quiet)
    engine.SetOnWarning([&](const std::string& message) {
      if (!told.insert(message).second) return;
      progress.Clear();
      Warn("render", message);
    });
  engine.SetOnPageRendered([&](TComponent*, int pageNum, int totalPages) {
    progress.Show(engine.ReportFile(), pageNum, totalPages);
  });
  try {
    if (toStdout)
      engine.ExportPDF(pages, options.Reports, std::cout);
    else
      engine.ExportPDF(pages, options.Reports, options.Output);
  } catch (...) {
    progress.Clear();
    throw;
  }
  return kExitOk;
}

std::string Help() {
  return std::string(
             "Several reports go into one PDF, one after the other, each with its own page numbers.\n"
             "\n"
             "Options:\n"
             "  -o, --output FILE     the PDF to write, replaced only once it is complete; - writes it to\n"
             "                        standard output (which must not be a terminal; a run stopped by a\n"
             "                        limit may have written some pages there)\n") +
         kDataOptionsHelp + kDocumentInfoOptionsHelp + kBudgetOptionsHelp +
         "  --burst FIELD         one PDF per distinct value of FIELD, a field of the report's master\n"
         "                        data (SOURCE.FIELD names its data source): -o is then a pattern\n"
         "                        whose {FIELD} (or the field in braces, as {number} for --burst\n"
         "                        number) becomes the value, made safe as a file name (/ \\ : * ?\n"
         "                        \" < > | and control characters become _, no .., no leading . or\n"
         "                        -, no trailing ., at most 120 bytes, _ for an empty value; a name\n"
         "                        met again gets -2, -3, ...). The folder must exist. Each file\n"
         "                        has its own page numbers and totals; records of one value go into\n"
         "                        one file even when they are not next to each other. Prints each\n"
         "                        file written, in the order of the data; one report only\n"
         "  --shard K/N           with --burst, write only shard K (counted from 0) of N: the values\n"
         "                        whose stable hash of the value's text gives K modulo N, each file\n"
         "                        under the name it has in the whole burst, so that N runs on any\n"
         "                        machines write the whole burst between them without talking to\n"
         "                        each other, and a rerun of one shard rewrites the same files\n"
         "  --shard-from-env VAR/N\n"
         "                        the same, with K read from the environment variable VAR (such as\n"
         "                        JOB_COMPLETION_INDEX of an indexed job, or SLURM_ARRAY_TASK_ID)\n"
         "  -q, --quiet           no progress line, no warnings and no list of burst files\n" + kOptionsEnd +
         "  -h, --help            this text\n"
         "\n"
         "Warnings (on standard error; the run still succeeds): a data source given with --data\n"
         "that the reports never read, a data source the reports read that nothing binds, and a\n"
         "column whose SUM, AVG, MIN or MAX leaves out values that are not numbers (naming the\n"
         "first such row).\n"
         "\n"
         "Example:\n"
         "  korvel render examples/sales-listing.json -o sales.pdf --data Sales=examples/data/sales.csv\n"
         "  korvel render report.json -o - --data =orders.csv --var Customer=ACME > report.pdf\n"
         "  korvel render upload.json -o out.pdf --max-pages 500 --timeout 10 --max-memory 256\n"
         "  korvel render invoice.json --burst Invoices.number -o 'invoices/{FIELD}.pdf' --data \\\n"
         "      Invoices=invoices.csv --data 'Lines=sqlite:shop.db:SELECT * FROM lines WHERE inv = :Invoices.id'\n"
         "  korvel render invoice.json --burst number -o 'invoices/{FIELD}.pdf' --data =invoices.csv \\\n"
         "      --shard-from-env JOB_COMPLETION_INDEX/4\n";
}

const std::string kHelp = Help();

const CommandRegistration kRegistration(
    {"render", "REPORT.json [MORE.json ...] -o OUT.pdf [OPTIONS]",
     "render reports into a PDF file (or one file per master value)",
     kHelp.c_str(),
     "  0  the PDF was written (warnings may have been printed)\n"
     "  1  a report, data or file error (one line naming the file, data source or element), or a\n"
     "     limit of the run reached (one line naming the limit and its option)\n"
     "  2  wrong command line\n",
     &RunRender});

}  // namespace
}  // namespace korvel::cli
