// korvel droid REPORT.json [MORE.json ...] -o OUT.pdf [--data NAME=SOURCE]... [--var NAME=VALUE]... [--open]
// [--max-pages N] [--timeout S] [--max-memory MB]:
// renders reports through the platform-canvas back-end (TPDFDrawing on the platform PDF
// document), waiting on the main-thread queue until the generation has completed.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Command.h"

#ifdef KORVEL_CLI_DROID
#include "DataBinding.h"
#include "android/PDFDrawing.h"
#include "engine/droid/uReportEngineDroid.h"
#include "engine/uReportEngine.h"
#include "platform/Messages.h"
#include "rtl/MainThread.h"
#else
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ProcessInfo.h"
#endif

namespace korvel::cli {
namespace {

#ifdef KORVEL_CLI_DROID
int RunDroid(const std::vector<std::string>& args) {
  // --open is this command's own option; the rest are those of every report command.
  std::vector<std::string> rest;
  bool open = false, optionsEnded = false;
  for (const std::string& a : args) {
    if (!optionsEnded && a == "--open") {
      open = true;
      continue;
    }
    if (a == "--") optionsEnded = true;
    rest.push_back(a);
  }
  const TReportRunOptions options = ParseReportRunOptions(rest, /*allowOutput=*/true, /*allowLimits=*/true);
  CheckOutputIsNoInput(options);
  // The generation thread runs under the limits of this one.
  const TRunBudgetScope budget(options.Limits);
  TDataBinding binding(options);
  CheckOutputIsNoReferencedFile(options);
  TReportEngine engine;
  TPDFDrawing drawing;
  engine.SetPDFDrawing(&drawing);
  binding.Bind(engine);

  // The completion step runs on this thread: it either shows the error or opens the file.
  bool done = false;
  std::string error;
  TScopedMessageHandler messages([&](const std::string& Text) {
    error = Text;
    done = true;
  });
  // The PDF is complete when the open step runs: a viewer that cannot be started is
  // only a warning.
  std::string openWarning;
  TPDFOpenHandler previous = SetPDFOpenHandler([&](const std::string& File) {
    done = true;
    if (!open) return;
    try {
      OpenWithDesktopViewer(File);
    } catch (const std::exception& e) {
      openWarning = e.what();
    }
  });
  struct TRestore {
    TPDFOpenHandler& Previous;
    ~TRestore() { SetPDFOpenHandler(std::move(Previous)); }
  } restore{previous};

  if (options.Reports.size() == 1)
    engine.ShowReport(options.Reports.front(), options.Output);
  else
    engine.ShowReports(options.Reports, options.Output);
  while (!done) CheckSynchronize(100);
  if (!error.empty()) {
    std::fprintf(stderr, "korvel droid: %s\n", error.c_str());
    return kExitFailure;
  }
  if (!openWarning.empty()) std::fprintf(stderr, "korvel droid: warning: %s\n", openWarning.c_str());
  return kExitOk;
}
#else
// One process holds one build of the engine: korvel runs the desktop build, so it hands
// this command to korvel-droid beside it, which links the platform-canvas build.
int RunDroid(const std::vector<std::string>& args) {
  const std::string program = ProgramFolder() + "korvel-droid";
  std::vector<std::string> argv{program, "droid"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  ::execv(program.c_str(), cargv.data());
  std::fprintf(stderr, "korvel droid: cannot run %s: %s\n", program.c_str(), std::strerror(errno));
  return kExitFailure;
}
#endif

const char* const kHelp =
    "Renders through the platform-canvas back-end (the drawing component on the platform's PDF\n"
    "document) on a background thread and waits until the generation has completed. Several\n"
    "reports go into one PDF. The PDF document information options of render have no effect here.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE     the PDF to write, replaced only once it is complete\n"
    "  --data NAME=SOURCE    bind a data source (repeatable); SOURCE as for render\n"
    "  --var NAME=VALUE      set a report variable (repeatable)\n"
    "  --max-pages N, --timeout S, --max-memory MB\n"
    "                        the limits of the run, as for render\n"
    "  --open                show the finished file in the desktop's PDF viewer\n"
    "  --                    ends the options\n"
    "  -h, --help            this text\n"
    "\n"
    "Example:\n"
    "  korvel droid examples/sales-listing.json -o sales.pdf --data Sales=sales.csv --open\n";

const CommandRegistration kRegistration(
    {"droid", "REPORT.json [MORE.json ...] -o OUT.pdf [OPTIONS]",
     "render reports through the platform-canvas back-end", kHelp,
     "  0  the PDF was written (also when --open finds no viewer to start: a warning says so)\n"
     "  1  \"PDF error: \" and the message of a failed generation (a limit of the run reached too)\n"
     "  2  wrong command line\n",
     &RunDroid});

}  // namespace
}  // namespace korvel::cli
