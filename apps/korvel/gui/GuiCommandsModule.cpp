// The commands of korvel that draw through Qt: preview, print and snapshot. Built as
// a module that the korvel program loads only when one of them runs.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "Command.h"
#include "DataBinding.h"
#include "engine/uReportEngine.h"
#include "engine/uReportEngineRun.h"
#include "preview/QtApp.h"
#include "preview/uRptPrinter.h"
#include "report/uReportDef.h"
#include "rtl/Exception.h"
#include "rtl/TBitmap.h"

namespace korvel::cli {
namespace {

// Takes "--name VALUE" or "--name=VALUE" out of args; false when absent.
bool TakeOption(std::vector<std::string>& args, const std::string& name, std::string& value) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--") return false;
    if (args[i] == name) {
      if (i + 1 >= args.size()) throw UsageError{name + " needs a value"};
      value = args[i + 1];
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
      return true;
    }
    if (args[i].rfind(name + "=", 0) == 0) {
      value = args[i].substr(name.size() + 1);
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

long ParseInt(const std::string& option, const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0) throw UsageError{option + " expects a whole number, got \"" + text + "\""};
  return v;
}

int RunPreview(std::vector<std::string> args) {
  const TReportRunOptions options = ParseReportRunOptions(args, /*allowOutput=*/false);
  if (!HasDisplay()) throw Exception("no display to show the preview on (DISPLAY and WAYLAND_DISPLAY are not set)");
  TDataBinding binding(options);
  EnsureQtApplication();
  if (!HasDisplay()) throw Exception("no display to show the preview on (the display cannot be reached)");
  InstallMessageBoxHandler();
  TReportEngine engine;
  binding.Bind(engine);
  if (options.Reports.size() == 1)
    engine.Preview(options.Reports.front());
  else
    engine.Preview(options.Reports);
  return kExitOk;
}

int RunPrint(std::vector<std::string> args) {
  std::string printer;
  std::string toPdf;
  const bool namedPrinter = TakeOption(args, "--printer", printer);
  const bool intoPdf = TakeOption(args, "--to-pdf", toPdf);
  if (namedPrinter && intoPdf) throw UsageError{"--printer and --to-pdf exclude each other"};
  if (intoPdf && toPdf.empty()) throw UsageError{"--to-pdf needs a file name"};
  const TReportRunOptions options = ParseReportRunOptions(args, /*allowOutput=*/false);
  // Every report is a print job of its own, and a PDF printer job writes its file anew.
  if (intoPdf && options.Reports.size() > 1) throw UsageError{"--to-pdf takes a single report"};
  TDataBinding binding(options);
  EnsureQtApplication();
  TReportEngine engine;
  binding.Bind(engine);
  if (namedPrinter && !TReportEngine::SelectPrinterByName(printer))
    throw Exception("printer \"" + printer + "\" not found");
  if (intoPdf) SetPrinterOutputFile(toPdf);
  for (const std::string& file : options.Reports) {
    if (namedPrinter)
      engine.PrintReport(file, printer);
    else
      engine.PrintReport(file);
  }
  return kExitOk;
}

int RunSnapshot(std::vector<std::string> args) {
  std::string text;
  long pageNo = 1;
  float zoom = 1;
  if (TakeOption(args, "--page", text)) pageNo = ParseInt("--page", text);
  if (TakeOption(args, "--zoom", text)) {
    char* end = nullptr;
    zoom = std::strtof(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(zoom > 0) || zoom > 100)
      throw UsageError{"--zoom expects a number above 0 and up to 100, got \"" + text + "\""};
  }
  const TReportRunOptions options = ParseReportRunOptions(args, /*allowOutput=*/true);
  if (options.Output.empty()) throw UsageError{"-o PAGE.png is required"};
  if (options.Reports.size() != 1) throw UsageError{"snapshot takes one report"};
  if (pageNo < 1) throw UsageError{"--page counts from 1"};
  TDataBinding binding(options);
  EnsureQtApplication();
  TReportEngine engine;
  binding.Bind(engine);
  engine.AutoDiscoverDataSources();
  engine.InjectSystemVariables();
  const std::string& file = options.Reports.front();
  TReportPage page;
  page.LoadFromFile(file);
  engine.SetReportFile(file);
  const int count = engine.CountPreviewPages(page);
  if (pageNo > count)
    throw Exception(file + ": page " + std::to_string(pageNo) + " asked for, the report has " +
                    std::to_string(count) + " page(s)");
  // Pages show the last page number as their total, as in the PDF.
  const int lastPageNumber = TReportEngineRun::Of(engine).CvTotalPages();
  std::unique_ptr<TBitmap> bmp = engine.RenderPreviewPage(page, static_cast<int>(pageNo - 1), lastPageNumber, zoom);
  bmp->SaveToFile(options.Output);
  return kExitOk;
}

void Copy(const std::string& text, char* message, size_t size) {
  if (size == 0) return;
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(message, text.data(), n);
  message[n] = '\0';
}

}  // namespace
}  // namespace korvel::cli

extern "C" __attribute__((visibility("default"))) int korvel_gui_command(const char* name, int argc,
                                                                         const char* const* argv, char* message,
                                                                         size_t size) {
  using namespace korvel::cli;
  std::vector<std::string> args(argv, argv + argc);
  const std::string command = name;
  try {
    if (command == "preview") return RunPreview(args);
    if (command == "print") return RunPrint(args);
    if (command == "snapshot") return RunSnapshot(args);
    Copy("unknown command " + command, message, size);
    return kExitFailure;
  } catch (const UsageError& e) {
    Copy(e.Message, message, size);
    return kExitUsage;
  } catch (const std::exception& e) {
    Copy(e.what(), message, size);
    return kExitFailure;
  }
}
