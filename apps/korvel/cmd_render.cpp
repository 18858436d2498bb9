// korvel render REPORT.json [MORE.json ...] -o OUT.pdf [--data NAME=SOURCE]... [--var NAME=VALUE]...
// [--title T] [--author A] [--subject S] [--keywords K] [--creator C] [--quiet]:
// renders one or more reports into one PDF file.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Command.h"
#include "DataBinding.h"
#include "engine/uReportEngine.h"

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

int RunRender(const std::vector<std::string>& args) {
  const TReportRunOptions options = ParseReportRunOptions(args, /*allowOutput=*/true);
  TDataBinding binding(options);
  TReportEngine engine;
  binding.Bind(engine);

  TProgressLine progress(!options.Quiet);
  engine.SetOnPageRendered([&](TComponent*, int pageNum, int totalPages) {
    progress.Show(engine.ReportFile(), pageNum, totalPages);
  });
  try {
    engine.ExportPDF(options.Reports, options.Output);
  } catch (...) {
    progress.Clear();
    throw;
  }
  return kExitOk;
}

const CommandRegistration kRegistration(
    {"render",
     "REPORT.json [MORE.json ...] -o OUT.pdf [--data NAME=SOURCE]... [--var NAME=VALUE]... [--title T] "
     "[--author A] [--subject S] [--keywords K] [--creator C] [--quiet]\n"
     "  SOURCE is FILE.csv, FILE.json, csv:FILE, json:FILE (any file name, e.g. csv:/dev/stdin) or\n"
     "  sqlite:DBFILE:SQL (parameters :Master.Field); an empty NAME binds the report's default data\n"
     "  source. Several reports go into one PDF, one after the other.",
     "render reports into a PDF file", &RunRender});

}  // namespace
}  // namespace korvel::cli
