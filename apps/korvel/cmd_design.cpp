// korvel design REPORT.json [--designer PATH] [--data NAME=SOURCE]...
// korvel design --preview REPORT.json [--designer PATH]
// Starts the external report designer on a report: datasources.json beside the
// designer lists the bound data sources and their fields, and the designer is started
// with the report file and /ds: naming it (or with /preview), without waiting for it.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Command.h"
#include "data/uDataSourceFactory.h"
#include "design/PDFDrawingRegister.h"
#include "engine/uReportEngine.h"
#include "engine/uRptDataSet.h"
#include "platform/ProcessInfo.h"
#include "rtl/Exception.h"
#include "rtl/Paths.h"

namespace korvel::cli {
namespace {

struct TDesignOptions {
  std::string Report;
  std::string Designer;
  std::vector<TDataSourceArg> Data;
  bool Preview = false;
};

TDesignOptions ParseDesignOptions(const std::vector<std::string>& args) {
  TDesignOptions o;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.empty() || arg[0] != '-') {
      if (arg.empty()) throw UsageError{"empty report file name"};
      if (!o.Report.empty()) throw UsageError{"expects one report file"};
      o.Report = arg;
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--preview") {
      o.Preview = true;
      continue;
    }
    std::string name = arg;
    std::string value;
    bool haveValue = false;
    const size_t eq = arg.find('=');
    if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      haveValue = true;
    }
    if (name != "--designer" && name != "--data") throw UsageError{"unknown option \"" + arg + "\""};
    if (!haveValue) {
      if (i + 1 >= args.size()) throw UsageError{name + " needs a value"};
      value = args[++i];
    }
    if (name == "--designer") {
      if (value.empty()) throw UsageError{"--designer needs a program file"};
      o.Designer = value;
    } else {
      const size_t sep = value.find('=');
      if (sep == std::string::npos) throw UsageError{"--data expects NAME=SOURCE, got \"" + value + "\""};
      if (sep + 1 == value.size()) throw UsageError{"--data " + value + " names no source after \"=\""};
      o.Data.push_back({value.substr(0, sep), value.substr(sep + 1)});
    }
  }
  if (o.Report.empty()) throw UsageError{"expects a report file"};
  if (o.Preview && !o.Data.empty()) throw UsageError{"--preview takes no --data"};
  return o;
}

std::string Absolute(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? path : p.lexically_normal().string();
}

int RunDesign(const std::vector<std::string>& args) {
  const TDesignOptions options = ParseDesignOptions(args);

  // The data sources, opened so that their fields are known; the links that name them
  // live on a form of their own, as in an application.
  TDataSourceList sources;
  for (const TDataSourceArg& d : options.Data) sources.Add(d.Name, d.Source);
  sources.OpenAll();
  TComponent form;
  auto* engine = new TReportEngine(&form);
  for (int i = 0; i < sources.Count(); ++i) {
    auto* link = new TRptDataSet(&form);
    link->SetDataSetName(sources.Name(i));
    link->SetDataSet(&sources.DataSet(i));
    link->SetReportEngine(engine);
  }

  if (!options.Designer.empty()) {
    // The program named on the command line is the one to start, or an error.
    std::error_code ec;
    const auto status = std::filesystem::status(options.Designer, ec);
    if (std::filesystem::is_directory(status))
      throw Exception("designer \"" + options.Designer + "\" is a folder, not a program");
    if (!std::filesystem::exists(status))
      throw Exception("designer \"" + options.Designer + "\" does not exist");
    engine->SetDesignerExe(Absolute(options.Designer));
  } else {
    // The search of the program's own folders, once: the candidates it passes over are
    // told here, and what it finds is the designer from then on.
    std::vector<std::string> skipped;
    const std::string found = TReportEngine::DesignerExePath("", ProgramFolder(), &skipped);
    for (const std::string& s : skipped) Warn("design", s);
    if (FileExists(found)) {
      engine->SetDesignerExe(found);
    } else {
      // Beyond the program's own folders: the remembered designer, then KORVEL_DESIGNER.
      for (const std::string& candidate : {DraftsmithFromRegistry(), DraftsmithFromEnvironment()}) {
        if (!candidate.empty() && FileExists(candidate)) {
          engine->SetDesignerExe(Absolute(candidate));
          break;
        }
      }
    }
  }

  const std::string report = Absolute(options.Report);
  const bool started = options.Preview ? engine->OpenPreview(report) : engine->OpenDesigner(report, &form);
  if (!started) return kExitFailure;
  std::printf("started %s\n", Absolute(engine->DesignerExePath()).c_str());
  return kExitOk;
}

const char* const kHelp =
    "Writes datasources.json (each bound data source's name and fields, in order) beside the\n"
    "designer and starts it on the report; with --preview starts it in its preview mode. The\n"
    "designer is started with an argument vector, never through a shell, and is not waited for.\n"
    "\n"
    "Options:\n"
    "  --designer PATH       the designer program. Without it the designer is looked for beside\n"
    "                        this program, in a \"Designer\" folder here or above, in the registry\n"
    "                        value HKCU\\Software\\Korvel\\DesignerPath (the file KORVEL_REGISTRY names)\n"
    "                        and in the environment variable KORVEL_DESIGNER. A program found\n"
    "                        in this program's folders that other users could have put there (in\n"
    "                        a folder they may write, or theirs) is passed over with a warning\n"
    "  --preview             start the designer's preview of the report instead (no --data)\n"
    "  --data NAME=SOURCE    a data source to describe (repeatable); SOURCE as for render\n"
    "  --                    ends the options\n"
    "  -h, --help            this text\n"
    "\n"
    "Example:\n"
    "  korvel design examples/invoice.json --data Invoices=sqlite:shop.db:'select * from invoices'\n";

const CommandRegistration kRegistration(
    {"design", "REPORT.json [--designer PATH] [--data NAME=SOURCE]...  |  --preview REPORT.json",
     "start the external report designer on a report", kHelp,
     "  0  the designer was started\n"
     "  1  no designer found, or a report, data or file error (one line naming it)\n"
     "  2  wrong command line\n",
     &RunDesign});

}  // namespace
}  // namespace korvel::cli
