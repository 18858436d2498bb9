// Barcodes, QR symbols and tables drawn into real PDF files, rendered with pdftoppm
// at 300 dpi and read back with zbarimg; the elements diagnostic document.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "draw/uRptDraw.h"
#include "pdf/uPDFSelfTestElements.h"
#include "pdf/uPdfRptCanvas.h"
#include "rtl/TBitmap.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

using test::RunProcess;
using test::TempDir;

void RequireTools() {
  for (const char* tool : {"qpdf", "pdftoppm", "pdftotext", "zbarimg"})
    ASSERT_TRUE(test::HaveProgram(tool)) << tool << " is not installed";
}

void ExpectQpdfClean(const std::string& pdf) {
  const auto r = RunProcess({"qpdf", "--check", pdf});
  EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  EXPECT_NE(r.Out.find("No syntax or stream encoding errors found"), std::string::npos) << r.Out;
}

// First page at 300 dpi as PNG; returns its path.
std::string Render(const TempDir& dir, const std::string& pdf) {
  const std::string prefix = dir.File("page300");
  const auto r = RunProcess({"pdftoppm", "-r", "300", "-png", "-singlefile", pdf, prefix});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  return prefix + ".png";
}

// Symbols zbarimg reads from the picture, sorted; Raw gives the data bytes alone.
std::vector<std::string> Decode(const std::string& png, bool raw = false) {
  std::vector<std::string> argv = {"zbarimg",         "-q",           "-Scodabar.enable", "-Si25.enable",
                                   "-Scode39.enable", "-Sean8.enable", "-Sean13.enable",   "-Scode128.enable",
                                   "-Sqrcode.enable"};
  if (raw) argv.insert(argv.end(), {"--raw", "-Sbinary"});
  argv.push_back(png);
  const auto r = RunProcess(argv);
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < r.Out.size()) {
    size_t end = r.Out.find('\n', start);
    if (end == std::string::npos) end = r.Out.size();
    if (end > start) lines.push_back(r.Out.substr(start, end - start));
    start = end + 1;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::string PdfText(const std::string& pdf) { return RunProcess({"pdftotext", "-layout", pdf, "-"}).Out; }

TEST(ElementsInPdf, EverySymbologyDecodesFromTheRenderedPage) {
  RequireTools();
  TempDir dir;
  struct Case {
    const char* Text;
    const char* Human;   // human-readable line under the bars
    const char* Symbol;  // what zbarimg reads
  };
  const Case cases[] = {
      {"EAN:590123412345", "5 901234 123457", "EAN-13:5901234123457"},
      {"UPCA:036000291452", "0 36000 29145 2", "EAN-13:0036000291452"},
      {"EAN8:5512345", "5512 3457", "EAN-8:55123457"},
      {"Korvel-128 x/y", "Korvel-128 x/y", "CODE-128:Korvel-128 x/y"},
      {"C39:KORVEL-39 $/+%", "KORVEL-39 $/+%", "CODE-39:KORVEL-39 $/+%"},
      {"ITF:1234567", "1234567", "I2/5:01234567"},
      {"CBR:31117013206375", "31117013206375", "Codabar:A31117013206375D"},
  };
  const std::string pdf = dir.File("codes.pdf");
  std::vector<std::string> expected;
  {
    TPdfRptCanvas canvas;
    canvas.BeginPage(595, 842);
    float y = 40;
    for (const Case& c : cases) {
      DrawBarcode(canvas, c.Text, TRectF(60, y, 360, y + 70), 0xFF000000, 0xFFFFFFFF, true);
      expected.push_back(c.Symbol);
      y += 100;
    }
    DrawQRCode(canvas, "https://www.example.com/?q=1&r=2 - Korvel", TRectF(400, 40, 540, 180), 0xFF000000,
               0xFFFFFFFF);
    expected.push_back("QR-Code:https://www.example.com/?q=1&r=2 - Korvel");
    canvas.EndPage();
    canvas.SaveToFile(pdf);
  }
  ExpectQpdfClean(pdf);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Decode(Render(dir, pdf)), expected);

  // The human-readable lines are real text, prefixes stripped.
  const std::string text = PdfText(pdf);
  for (const Case& c : cases) EXPECT_NE(text.find(c.Human), std::string::npos) << c.Human << "\n" << text;
  EXPECT_EQ(text.find("UPCA:"), std::string::npos);
}

TEST(ElementsInPdf, QRSymbolCarriesUtf8Bytes) {
  RequireTools();
  TempDir dir;
  const std::string data = "Rapor \xC3\xB6zeti: \xC5\x9F\xC4\x9F\xC4\xB1\xC4\xB0\xC3\xA7\xC3\xB6\xC3\xBC \xE2\x82\xAC";
  const std::string pdf = dir.File("qr.pdf");
  {
    TPdfRptCanvas canvas;
    canvas.BeginPage(300, 300);
    // A wide transparent-background box: the symbol is centred, the page stays white.
    DrawQRCode(canvas, data, TRectF(20, 50, 280, 250), 0xFF000000, 0);
    canvas.EndPage();
    canvas.SaveToFile(pdf);
  }
  ExpectQpdfClean(pdf);
  EXPECT_EQ(Decode(Render(dir, pdf), true), std::vector<std::string>{data});
}

TEST(ElementsInPdf, ElementsSelfTestDocument) {
  RequireTools();
  TempDir dir;
  const std::string pdf = dir.File("elements.pdf");
  test::WriteFile(pdf, "not a PDF, to be replaced");
  PDFElementsSelfTest(pdf);
  ExpectQpdfClean(pdf);
  EXPECT_EQ(RunProcess({"qpdf", "--show-npages", pdf}).Out, "1\n");

  const std::string png = Render(dir, pdf);
  std::vector<std::string> expected = {"CODE-128:FMX-12345", "CODE-39:ABC-39", "EAN-13:5901234123457",
                                       std::string("QR-Code:") + ElementsSelfTestQRText};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Decode(png), expected);

  const std::string text = PdfText(pdf);
  for (const char* s : {"Adim 4-5: Barkod / QR / Tablo / Goruntu", "Code128:", "Code39 (C39:):", "EAN-13 (EAN:):",
                        "QR:", "Urun", "Adet", "Tutar", "Kalem A", "40,00", "Kalem B", "125,50", "Goruntu (Fit):"})
    EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
  EXPECT_EQ(text.find("FMX-12345"), std::string::npos);  // no human-readable lines

  // The picture is fitted at one point per pixel, centred in its 155 x 80 box: the
  // pixel (60, 40) of the gradient lands at (477.5, 336).
  const TBitmap page = TBitmap::FromFile(png);
  const TAlphaColor c = page.GetPixel(static_cast<int>(477.5 * 300 / 72), static_cast<int>(336.0 * 300 / 72));
  EXPECT_NEAR(RedOf(c), 120, 12);
  EXPECT_NEAR(GreenOf(c), 120, 12);
  EXPECT_NEAR(BlueOf(c), 100, 12);
  // Left of the fitted picture the box stays white.
  const TAlphaColor margin = page.GetPixel(static_cast<int>(408.0 * 300 / 72), static_cast<int>(336.0 * 300 / 72));
  EXPECT_GT(RedOf(margin) + GreenOf(margin) + BlueOf(margin), 3 * 240);
}

// `korvel selftest` writes the elements document beside the others.
TEST(ElementsInPdf, SelfTestCommandWritesTheElementsDocument) {
  RequireTools();
  if (!std::filesystem::exists(test::KorvelBin())) GTEST_SKIP() << "the korvel program is not built";
  TempDir dir;
  const auto run = RunProcess({test::KorvelBin(), "selftest", dir.File("out")});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const std::string pdf = dir.File("out/elements-selftest.pdf");
  EXPECT_NE(run.Out.find(pdf + "\n"), std::string::npos) << run.Out;
  ExpectQpdfClean(pdf);
  EXPECT_EQ(Decode(Render(dir, pdf)).size(), 4u);
}

}  // namespace
}  // namespace korvel
