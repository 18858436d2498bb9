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

#include <QString>
#include <QtGlobal>

#include "Command.h"
#include "DataBinding.h"
#include "engine/uReportEngine.h"
#include "engine/uReportEngineRun.h"
#include "preview/QtApp.h"
#include "preview/uRptPrinter.h"
#include "report/uReportDef.h"
#include "rtl/Exception.h"
#include "rtl/TBitmap.h"
#include "rtl/TextFile.h"

namespace korvel::cli {
namespace {

// Takes "--name VALUE" or "--name=VALUE" out of args; false when absent.
bool TakeOption(std::vector<std::string>& args, const std::string& name, std::string& value) {
  // The scan stops at the first "--", so an option written after it stays in args as a plain
  // argument.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--") return false;
    if (args[i] == name) {
      if (i + 1 >= args.size()) throw UsageError{name + " needs a value"};
      value = args[i + 1];
      // Removes both the option and its value, so that the parsing that follows never sees them.
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
      return true;
    }
    // Matches "--page=3" but not "--pages=3", because the prefix includes the "=". "--page="
    // yields an empty value.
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
  // Rejects empty text, trailing characters such as "2x", and out-of-range values, for which
  // strtol sets errno to ERANGE.
  if (text.empty() || *end != '\0' || errno != 0) throw UsageError{option + " expects a whole number, got \"" + text + "\""};
  return v;
}

int RunPreview(std::vector<std::string> args) {
  const TReportRunOptions options = ParseReportRunOptions(args, /*allowOutput=*/false);
  // Checked first so that a missing display fails before any data is bound. The second check,
  // after the Qt application exists, catches a display that is set but cannot be reached.
  if (!HasDisplay()) throw Exception("no display to show the preview on (DISPLAY and WAYLAND_DISPLAY are not set)");
  TDataBinding binding(options);
  EnsureQtApplication();
  if (!HasDisplay()) throw Exception("no display to show the preview on (the display cannot be reached)");
  InstallMessageBoxHandler();
  TReportEngine engine;
  binding.Bind(engine);
  // A single report goes to the one-report overload; several go to the list overload.
  if (options.Reports.size() == 1)
    engine.Preview(options.Reports.front());
  else
    engine.Preview(options.Reports);
  return kExitOk;
}

int RunPrint(std::vector<std::string> args) {
  std::string printer;
  std::string toPdf;
  // Both print options are taken out before ParseReportRunOptions runs. "--to-pdf=" gives an empty
  // name, which the next checks reject.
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
  // The name is checked before any report is printed, so a wrong printer fails without starting a
  // job.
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

// Qt's own diagnostics ("QStandardPaths: XDG_RUNTIME_DIR not set", "QPainter::begin():
// Returned false", qt.qpa lines) stay off standard error, so that a failure is the one
// line the command prints. A user who asks for them through QT_LOGGING_RULES gets them.
void QtMessages(QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
  // Read once, on the first message, so later changes to the environment have no effect.
  static const bool wanted = [] {
    const char* rules = std::getenv("QT_LOGGING_RULES");
    return rules != nullptr && *rules != '\0';
  }();
  // Fatal messages are printed even when logging is not wanted.
  if (wanted || Type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(Type, Context, Text)));
}

// A picture is JPEG when its name ends in .jpg or .jpeg (any letter case), else PNG.
bool JpegName(const std::string& FileName) {
  // Only the part after the last '/' is searched, so a dot in a directory name does not count:
  // "a.jpg/page" has no extension and gets PNG.
  const size_t slash = FileName.find_last_of('/');
  const std::string base = slash == std::string::npos ? FileName : FileName.substr(slash + 1);
  const size_t dot = base.find_last_of('.');
  if (dot == std::string::npos) return false;
  std::string ext = base.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == "jpg" || ext == "jpeg";
}

int RunSnapshot(std::vector<std::string> args) {
  std::string text;
  long pageNo = 1;
  float zoom = 1;
  // Both options are taken out before ParseReportRunOptions sees args. The page is only
  // range-checked later, against 1 and the page count.
  if (TakeOption(args, "--page", text)) pageNo = ParseInt("--page", text);
  if (TakeOption(args, "--zoom", text)) {
    char* end = nullptr;
    zoom = std::strtof(text.c_str(), &end);
    // The !(zoom > 0) form also rejects "nan". An overflowing value such as "1e50" becomes
    // infinity and fails the upper bound.
    if (text.empty() || *end != '\0' || !(zoom > 0) || zoom > 100)
      throw UsageError{"--zoom expects a number above 0 and up to 100, got \"" + text + "\""};
  }
  const TReportRunOptions options = ParseReportRunOptions(
      args, /*allowOutput=*/true, /*allowLimits=*/false, "PAGE.png; a .jpg or .jpeg name writes JPEG, - standard output");
  if (options.Reports.size() != 1) throw UsageError{"snapshot takes one report"};
  // Runs after the options are parsed, so a bad report argument is reported before a page number
  // below 1.
  if (pageNo < 1) throw UsageError{"--page counts from 1"};
  TDataBinding binding(options);
  EnsureQtApplication();
  TReportEngine engine;
  binding.Bind(engine);
  // Data sources and system variables are set up before the page count, so the count is taken with
  // the bound data.
  engine.AutoDiscoverDataSources();
  engine.InjectSystemVariables();
  const std::string& file = options.Reports.front();
  TReportPage page;
  page.LoadFromFile(file);
  engine.SetReportFile(file);
  // The page count is known only after the report is laid out. A page beyond it is a report error
  // with exit 1, not a usage error.
  const int count = engine.CountPreviewPages(page);
  if (pageNo > count)
    throw Exception(file + ": page " + std::to_string(pageNo) + " asked for, the report has " +
                    std::to_string(count) + " page(s)");
  // Pages show the last page number as their total, as in the PDF.
  const int lastPageNumber = TReportEngineRun::Of(engine).CvTotalPages();
  // The renderer takes the page 0-based, so --page 2 becomes index 1.
  std::unique_ptr<TBitmap> bmp = engine.RenderPreviewPage(page, static_cast<int>(pageNo - 1), lastPageNumber, zoom);
  // "-" always writes PNG, whatever the format would be for a file name.
  if (options.Output == "-") {
    const std::vector<std::uint8_t> png = bmp->EncodePng();
    if (std::fwrite(png.data(), 1, png.size(), stdout) != png.size() || std::fflush(stdout) != 0)
      throw Exception(std::string("cannot write the picture to standard output: ") + std::strerror(errno));
    return kExitOk;
  }
  // The format follows only the output name: "p.JPEG" gets JPEG at quality 90, and "p.gif" gets
  // PNG.
  const std::vector<std::uint8_t> bytes = JpegName(options.Output) ? bmp->EncodeJpeg(90) : bmp->EncodePng();
  WriteFileAtomic(options.Output, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return kExitOk;
}

// Copies at most size-1 bytes and always terminates the string. With size 8, "unknown command x"
// becomes "unknown". Size 0 leaves message untouched.
void Copy(const std::string& text, char* message, size_t size) {
  if (size == 0) return;
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(message, text.data(), n);
  message[n] = '\0';
}

}  // namespace
}  // namespace korvel::cli

// The exported entry point. It returns the exit status, and message receives a one-line error only
// on failure; it is not written on success.
extern "C" __attribute__((visibility("default"))) int korvel_gui_command(const char* name, int argc,
                                                                         const char* const* argv, char* message,
                                                                         size_t size) {
  using namespace korvel::cli;
  std::vector<std::string> args(argv, argv + argc);
  const std::string command = name;
  // Installed before any command runs, so Qt's diagnostics from the whole run go through
  // QtMessages.
  qInstallMessageHandler(QtMessages);
  try {
    if (command == "preview") return RunPreview(args);
    if (command == "print") return RunPrint(args);
    if (command == "snapshot") return RunSnapshot(args);
    Copy("unknown command " + command, message, size);
    return kExitFailure;
  } catch (const UsageError& e) {
    // Usage errors map to kExitUsage and any other std::exception to kExitFailure. The text is
    // handed back in message rather than printed.
    Copy(e.Message, message, size);
    return kExitUsage;
  } catch (const std::exception& e) {
    Copy(e.what(), message, size);
    return kExitFailure;
  }
}
