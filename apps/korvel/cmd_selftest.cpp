// korvel selftest OUTDIR [--font FILE]: writes the diagnostic documents into OUTDIR.

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "Command.h"
#include "pdf/uPDFFont.h"
#include "pdf/uPDFSelfTestCanvasText.h"
#include "pdf/uPDFSelfTestElements.h"
#include "pdf/uPDFSelfTestFont.h"
#include "pdf/uPDFSelfTestVector.h"
#include "rtl/Exception.h"

namespace korvel::cli {
namespace {

// Settings passed to every self-test routine; only the font test reads them.
struct TSelfTestOptions {
  std::string FontFile;  // empty: the file found for regular Arial
};

// One diagnostic document: its output file name and the routine that writes it.
struct TSelfTest {
  // A string literal, joined onto the output folder.
  const char* FileName;
  // Receives the full output path and the options.
  std::function<void(const std::string& path, const TSelfTestOptions& options)> Write;
};

// An explicit --font always wins; only without it is the font looked up, and an empty lookup
// result ends the run with an exception.
std::string FontFileFor(const TSelfTestOptions& options) {
  if (!options.FontFile.empty()) return options.FontFile;
  const std::string found = ResolveFontFile("Arial", false, false);
  if (found.empty()) throw Exception("no font file found for Arial; name one with --font FILE");
  return found;
}

// Built on the first call and kept; the order here is the order in which the documents are written
// and their paths printed.
const std::vector<TSelfTest>& SelfTests() {
  static const std::vector<TSelfTest> tests = {
      {"font-selftest.pdf",
       [](const std::string& path, const TSelfTestOptions& options) { PDFFontSelfTest(FontFileFor(options), path); }},
      // Documents drawn through the PDF report canvas.
      {"vector-selftest.pdf", [](const std::string& path, const TSelfTestOptions&) { PDFVectorSelfTest(path); }},
      {"canvas-text-selftest.pdf",
       [](const std::string& path, const TSelfTestOptions&) { PDFCanvasTextSelfTest(path); }},
      // Barcodes, QR symbol, table and picture drawn through the PDF report canvas.
      {"elements-selftest.pdf", [](const std::string& path, const TSelfTestOptions&) { PDFElementsSelfTest(path); }},
  };
  return tests;
}

// OUTDIR is the first positional argument, and after "--" it may start with "-"; before "--" even
// a lone "-" is an unknown option. An empty argument leaves outDir empty, so a later argument can
// still take its place.
int RunSelfTest(const std::vector<std::string>& args) {
  std::string outDir;
  TSelfTestOptions options;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (!optionsEnded && args[i] == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && args[i] == "--font") {
      if (i + 1 >= args.size()) throw UsageError{"--font needs a file"};
      options.FontFile = args[++i];
    } else if (!optionsEnded && !args[i].empty() && args[i][0] == '-') {
      throw UsageError{"unknown option " + args[i]};
    } else if (outDir.empty()) {
      outDir = args[i];
    } else {
      throw UsageError{"more than one output folder"};
    }
  }
  if (outDir.empty()) throw UsageError{"missing output folder"};
  std::error_code ec;
  // The error_code form reports failure in ec instead of throwing; a folder that already exists is
  // no error.
  std::filesystem::create_directories(outDir, ec);
  if (ec) throw Exception("cannot create folder \"" + outDir + "\": " + ec.message());
  for (const TSelfTest& t : SelfTests()) {
    const std::string path = (std::filesystem::path(outDir) / t.FileName).string();
    // The font document comes first, so a missing font stops the run before any other document is
    // written, though the folder exists by then.
    t.Write(path, options);
    // Printed only after its routine returned, so a path is printed only for a routine that ran to
    // its end.
    std::printf("%s\n", path.c_str());
  }
  return kExitOk;
}

const CommandRegistration kRegistration(
    {"selftest", "OUTDIR [--font FILE]", "write the diagnostic PDF documents into OUTDIR",
     "Writes four one-page diagnostic documents into OUTDIR (created when missing) and prints their\n"
     "paths: font-selftest.pdf (text in one font file), vector-selftest.pdf (shapes),\n"
     "canvas-text-selftest.pdf (aligned and wrapped text) and elements-selftest.pdf (barcodes, a QR\n"
     "symbol, a table and a picture).\n"
     "\n"
     "Options:\n"
     "  --font FILE           the TrueType file of font-selftest.pdf (default: the file found for Arial)\n"
     "  --                    end of the options\n"
     "  -h, --help            this text\n"
     "\n"
     "Example:\n"
     "  korvel selftest out/selftest --font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\n",
     nullptr, &RunSelfTest});

}  // namespace
}  // namespace korvel::cli
