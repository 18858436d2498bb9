// Every example rendered by both back-ends: the platform-canvas one (korvel droid) and
// the desktop one (korvel render) must give valid files with the same pages, the same
// words on every page and, rasterised, nearly the same pictures; symbols drawn by the
// platform-canvas back-end must scan.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/PdfRaster.h"
#include "support/TestSupport.h"

namespace korvel::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> ExampleArgs(const std::string& name) {
  std::vector<std::string> args;
  std::ifstream in(SourceDir() + "/examples/" + name + ".args");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    args.push_back(line);
  }
  return args;
}

std::vector<std::string> ExampleNames() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(SourceDir() + "/examples"))
    if (e.path().extension() == ".json") names.push_back(e.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

int PageCount(const std::string& pdf) {
  const std::string info = RunProcess({"pdfinfo", pdf}).Out;
  const std::string v = InfoValue(info, "Pages");
  return v.empty() ? 0 : std::atoi(v.c_str());
}

// The words and figures of one page in the order they are drawn (both back-ends walk
// the bands alike and set text through the same layout; the order does not depend on
// where a line wraps or on baselines a point apart).
std::vector<std::string> PageWords(const std::string& pdf, int page) {
  std::istringstream in(
      RunProcess({"pdftotext", "-raw", "-f", std::to_string(page), "-l", std::to_string(page), pdf, "-"}).Out);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

class DroidExamples : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* p : {"qpdf", "pdftotext", "pdfinfo", "pdftoppm", "env"})
      if (!HaveProgram(p)) GTEST_SKIP() << p << " is needed";
    WriteFile(config.File("user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"" + SourceDir() + "/examples\"\n");
  }

  std::string Run(const std::string& command, const std::string& name) {
    const std::string pdf = out.File(name + "-" + command + ".pdf");
    std::vector<std::string> argv = {"env", "-C", SourceDir(), "XDG_CONFIG_HOME=" + config.Path(), KorvelBin(),
                                     command, "examples/" + name + ".json", "-o", pdf};
    for (const std::string& a : ExampleArgs(name)) argv.push_back(a);
    if (command == "render") argv.push_back("--quiet");
    const ProcessResult r = RunProcess(argv);
    EXPECT_EQ(r.ExitCode, 0) << command << " " << name << ": " << r.Err;
    const ProcessResult check = RunProcess({"qpdf", "--check", pdf});
    EXPECT_EQ(check.ExitCode, 0) << command << " " << name << ": " << check.Out << check.Err;
    return pdf;
  }

  TempDir config;
  TempDir out;
};

// Share of the pixels of a page, rasterised at 24 dpi in grey, whose grey levels differ
// by more than 96 between the two back-ends. The back-ends differ on purpose in places:
// text baselines follow the font's ascent and descent here and the desktop text layout
// there (up to about a point apart), edit texts sit 2 points in instead of 3, check
// boxes are 0.6 of the element's height instead of at most 14 points, memo lines are
// 1.2 and paragraphs 1.3 line heights apart, lines have no minimum width, and QR
// modules are whole points (a symbol up to a module per side smaller, centred). At 24
// dpi a point is a third of a pixel, so a text moved by a point changes only the edges
// of its strokes: 1% covers that on text pages. QR codes drawn with other module sizes
// change whole modules, about 4% of the pages that hold them (the shelf labels, the
// small legacy label); 6% is allowed there. A band placed on another page, a missing
// element or a wrong page size changes far more.
bool Holds(const std::string& name, const std::string& what) {
  return ReadFile(SourceDir() + "/examples/" + name + ".json").find(what) != std::string::npos;
}
double AllowedDifference(const std::string& name) { return Holds(name, "\"QRCode\"") ? 0.06 : 0.01; }

TEST_F(DroidExamples, SameWordsInTheSameOrderAndNearlyTheSamePicturesAsTheDesktopBackEnd) {
  const std::vector<std::string> names = ExampleNames();
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string droid = Run("droid", name);
    const std::string desk = Run("render", name);
    const int pages = PageCount(droid);
    ASSERT_GT(pages, 0);
    ASSERT_EQ(pages, PageCount(desk));
    for (int p = 1; p <= pages; ++p) {
      EXPECT_EQ(PageWords(droid, p), PageWords(desk, p)) << "page " << p;
      const TRaster a = RasterizePdfPage(droid, p, 24), b = RasterizePdfPage(desk, p, 24);
      ASSERT_FALSE(a.Empty());
      ASSERT_EQ(a.Width, b.Width);
      ASSERT_EQ(a.Height, b.Height);
      int differing = 0;
      for (int y = 0; y < a.Height; ++y)
        for (int x = 0; x < a.Width; ++x) differing += std::abs(a.Grey(x, y) - b.Grey(x, y)) > 96;
      EXPECT_LE(differing, AllowedDifference(name) * a.Width * a.Height) << "page " << p;
    }
  }
}

// A grouped invoice run with page totals: master invoices with their lines as details,
// brought-forward and carried-forward totals, running, group and grand totals.
TEST_F(DroidExamples, GroupedInvoiceRunGivesTheSameFiguresOnEveryPage) {
  const std::vector<std::string> data = {
      "--data", "Invoices=sqlite:examples/data/shop.db:SELECT id, number, customer, issued FROM invoices ORDER BY customer, id",
      "--data",
      "Lines=sqlite:examples/data/shop.db:SELECT line_no, quantity * unit_price AS amount FROM invoice_lines WHERE "
      "invoice_id = :Invoices.id ORDER BY line_no"};
  auto run = [&](const std::string& command) {
    const std::string pdf = out.File("groups-" + command + ".pdf");
    std::vector<std::string> argv = {"env", "-C", SourceDir(), KorvelBin(), command,
                                     "tests/apps/paging/invoice-groups.json", "-o", pdf};
    argv.insert(argv.end(), data.begin(), data.end());
    const ProcessResult r = RunProcess(argv);
    EXPECT_EQ(r.ExitCode, 0) << command << ": " << r.Err;
    return pdf;
  };
  const std::string droid = run("droid"), desk = run("render");
  ASSERT_EQ(PageCount(droid), 2);
  ASSERT_EQ(PageCount(desk), 2);
  for (int p = 1; p <= 2; ++p) EXPECT_EQ(PageWords(droid, p), PageWords(desk, p)) << "page " << p;
  auto holds = [&](int p, const std::string& what) {
    return RunProcess({"pdftotext", "-f", std::to_string(p), "-l", std::to_string(p), droid, "-"}).Out.find(what) !=
           std::string::npos;
  };
  EXPECT_TRUE(holds(1, "Page 1 of 2 carried forward 411.50"));
  EXPECT_TRUE(holds(2, "INV-2026-0102 record 3 brought forward 411.50"));
  EXPECT_TRUE(holds(2, "Grand total 634.90 of 3 invoices"));
}

TEST_F(DroidExamples, SymbolsScanAsOnTheDesktop) {
  if (!HaveProgram("zbarimg")) GTEST_SKIP() << "zbarimg is not installed";
  for (const std::string& name : ExampleNames()) {
    if (!Holds(name, "\"QRCode\"") && !Holds(name, "\"Barcode\"")) continue;
    SCOPED_TRACE(name);
    auto scan = [&](const std::string& pdf) {
      std::vector<std::string> found;
      for (int p = 1; p <= PageCount(pdf); ++p) {
        const std::string png = out.File("scan");
        RunProcess({"pdftoppm", "-r", "200", "-f", std::to_string(p), "-l", std::to_string(p), "-png", "-singlefile",
                    pdf, png});
        std::istringstream in(RunProcess({"zbarimg", "-q", png + ".png"}).Out);
        std::string line;
        while (std::getline(in, line)) found.push_back(line);
      }
      std::sort(found.begin(), found.end());
      return found;
    };
    const std::vector<std::string> droid = scan(Run("droid", name));
    EXPECT_EQ(droid, scan(Run("render", name)));
    if (name == "product-labels") {
      EXPECT_GE(droid.size(), 18u);  // every label's codes
    }
  }
}

TEST_F(DroidExamples, FailureExitsWithThePdfErrorMessage) {
  const ProcessResult r = RunProcess({KorvelBin(), "droid", out.File("missing.json"), "-o", out.File("x.pdf")});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("PDF error: "), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("missing.json"), std::string::npos) << r.Err;
  EXPECT_FALSE(fs::exists(out.File("x.pdf")));
}

TEST_F(DroidExamples, OutputThatIsAnInputOrAPictureOfTheReportIsRefused) {
  const std::string logo = ReadFile(SourceDir() + "/examples/images/logo.png");
  WriteFile(out.File("logo.png"), logo);
  const std::string report = R"({"version": "2.0", "bands": [{"type": "Title", "height": 60, "elements": [
    {"type": "Image", "name": "Logo", "left": 0, "top": 0, "width": 40, "height": 40, "imageFile": ")" +
                             out.File("logo.png") + R"("}]}]})";
  WriteFile(out.File("logo.json"), report);
  for (const std::string& output : {out.File("logo.json"), out.File("logo.png")}) {
    SCOPED_TRACE(output);
    const ProcessResult r = RunProcess({KorvelBin(), "droid", out.File("logo.json"), "-o", output});
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    EXPECT_NE(r.Err.find("\"" + output + "\""), std::string::npos) << r.Err;
    EXPECT_EQ(ReadFile(out.File("logo.json")), report);
    EXPECT_EQ(ReadFile(out.File("logo.png")), logo);
  }
}

TEST_F(DroidExamples, OpenHandsTheFinishedFileToTheDesktopViewer) {
  // A stand-in viewer on PATH records the file it is asked to show.
  TempDir bin;
  const std::string seen = bin.File("seen.txt");
  WriteFile(bin.File("xdg-open"), "#!/bin/sh\nprintf '%s' \"$1\" > " + seen + ".part && mv " + seen + ".part " + seen + "\n");
  fs::permissions(bin.File("xdg-open"), fs::perms::owner_all);
  const std::string pdf = out.File("open.pdf");
  const ProcessResult r = RunProcess({"env", "-C", SourceDir(), "PATH=" + bin.Path() + ":" + std::getenv("PATH"),
                                      KorvelBin(), "droid", "examples/letter.json", "-o", pdf, "--open"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  for (int i = 0; i < 100 && !fs::exists(seen); ++i) RunProcess({"sleep", "0.05"});
  EXPECT_EQ(ReadFile(seen), pdf);
  EXPECT_EQ(RunProcess({"qpdf", "--check", pdf}).ExitCode, 0);
}

// Without a viewer to start, --open warns after the complete PDF is written and the
// run succeeds.
TEST_F(DroidExamples, OpenWithoutAViewerWarnsAndSucceeds) {
  TempDir bin;  // a PATH that holds no xdg-open
  const std::string pdf = out.File("open.pdf");
  const ProcessResult r = RunProcess(
      {"env", "-C", SourceDir(), "PATH=" + bin.Path(), KorvelBin(), "droid", "examples/letter.json", "-o", pdf, "--open"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Err.find("korvel droid: warning: "), std::string::npos) << r.Err;
  EXPECT_EQ(r.Err.find("PDF error"), std::string::npos) << r.Err;
  EXPECT_EQ(RunProcess({"qpdf", "--check", pdf}).ExitCode, 0);
}

}  // namespace
}  // namespace korvel::test
