// TPDFDrawing on the real cairo page canvas: pixels of the rendered page where the
// shape of a mark matters, and symbols a scanner reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "android/PDFDrawing.h"
#include "draw/uBarcodeCore.h"
#include "support/PdfRaster.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

using test::TempDir;

class PDFDrawingCairo : public ::testing::Test {
 protected:
  TPDFDrawing D;
  TempDir Dir;
  std::unique_ptr<TPdfDocument> Doc = TPdfDocument::Create();
  TPdfPage* Page = nullptr;

  TPageCanvas* Begin(int W, int H) {
    Page = &Doc->StartPage({W, H, 1});
    return &Page->Canvas();
  }
  std::string Finish() {
    Doc->FinishPage(*Page);
    const std::string file = Dir.File("page.pdf");
    std::ofstream out(file, std::ios::binary);
    Doc->WriteTo(out);
    out.close();
    EXPECT_EQ(test::RunProcess({"qpdf", "--check", file}).ExitCode, 0);
    return file;
  }
};

TEST_F(PDFDrawingCairo, CheckMarkAndBoxPixels) {
  TPageCanvas* c = Begin(100, 100);
  // A 50-high check box: a 30 x 30 box at (10, 20)-(40, 50) with a red tick.
  D.DrawCheckBoxToPDF(c, "", 10, 10, 80, 50, 10, 0xFFFF0000, 0xFFFFFF00, 0xFF0000FF, "DejaVu Sans", "Normal", true,
                      haLeft, vaTop);
  auto r = test::RasterizePdfPage(Finish(), 1, 72);
  ASSERT_EQ(r.Width, 100);
  EXPECT_EQ(r.At(35, 25), 0xFFFF00u);  // box fill, away from the tick
  EXPECT_EQ(r.At(5, 30), 0xFFFFFFu);   // outside the box
  // The tick's corner at (x + 0.4 s, y + 0.8 h) = (22, 50) and its arms.
  auto reddish = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const std::uint32_t p = r.At(x + dx, y + dy);
        if ((p >> 16) > 200 && ((p >> 8) & 0xFF) < 120) return true;
      }
    return false;
  };
  EXPECT_TRUE(reddish(22, 49));
  EXPECT_TRUE(reddish(16, 40));   // first arm: from (16, 35) to (22, 50)
  EXPECT_TRUE(reddish(30, 30));   // second arm: up to (34, 20)
  EXPECT_FALSE(reddish(30, 45));  // between the arms
}

// A face without an italic set italic leans: the top of an upright stroke stands to
// the right of its foot; the face's own upright stroke does not lean.
TEST_F(PDFDrawingCairo, SynthesisedItalicIsSlanted) {
  const std::unique_ptr<TTypeface> upright = TTypeface::DefaultFromStyle(TTypeface::NORMAL);
  ASSERT_TRUE(upright);
  ASSERT_EQ(upright->Style(), TTypeface::NORMAL);
  const std::unique_ptr<TTypeface> italic = TTypeface::Create(*upright, TTypeface::ITALIC);
  TPageCanvas* c = Begin(200, 100);
  TPaint paint;
  paint.TextSize = 80;
  paint.Typeface = upright.get();
  c->DrawText("l", 30, 80, paint);
  paint.Typeface = italic.get();
  c->DrawText("l", 130, 80, paint);
  auto r = test::RasterizePdfPage(Finish(), 1, 72);
  ASSERT_EQ(r.Width, 200);
  // Middle of the dark pixels of row Y between X0 and X1, or -1.
  auto middle = [&](int Y, int X0, int X1) {
    int sum = 0, n = 0;
    for (int x = X0; x < X1; ++x)
      if (r.Grey(x, Y) < 100) {
        sum += x;
        ++n;
      }
    return n ? static_cast<double>(sum) / n : -1.0;
  };
  const double uprightLean = middle(30, 0, 100) - middle(75, 0, 100);
  const double italicLean = middle(30, 100, 200) - middle(75, 100, 200);
  EXPECT_NEAR(uprightLean, 0, 1.5);
  EXPECT_NEAR(italicLean, 45 * 0.2126, 3);  // 45 points higher, leaning 12 degrees
}

TEST_F(PDFDrawingCairo, TableGridPixels) {
  TPageCanvas* c = Begin(200, 100);
  D.DrawTableToPDF(c, 20, 20, 150, 60, 3, 3, 0xFF000000, 0xFFFFFFFF, 2, {}, "DejaVu Sans", 10, "Normal",
                   0xFF000000, haLeft, vaTop, true, 0xFF00FF00, true, 0xFF000000, {1, 2, 3}, {}, {});
  auto r = test::RasterizePdfPage(Finish(), 1, 72);
  ASSERT_EQ(r.Width, 200);
  // Columns 25, 50, 75 wide: inner lines at x = 45 and 95; rows 20 high: y = 40 and 60.
  for (int y : {50, 70}) {
    EXPECT_LT(r.Grey(45, y), 60) << y;
    EXPECT_LT(r.Grey(95, y), 60) << y;
    EXPECT_GT(r.Grey(70, y), 200) << y;
  }
  EXPECT_LT(r.Grey(120, 40), 60);
  EXPECT_LT(r.Grey(120, 60), 60);
  EXPECT_LT(r.Grey(20, 50), 60);   // outer frame
  EXPECT_LT(r.Grey(170, 50), 60);
  EXPECT_EQ(r.At(120, 30), 0x00FF00u);  // header fill
  EXPECT_EQ(r.At(120, 50), 0xFFFFFFu);
  EXPECT_EQ(r.At(185, 50), 0xFFFFFFu);
}

TEST_F(PDFDrawingCairo, SymbolsDecodeWithZbar) {
  if (!test::HaveProgram("zbarimg")) GTEST_SKIP() << "zbarimg is not installed";
  TPageCanvas* c = Begin(500, 700);
  struct Sym {
    std::string Text;  // prefixed barcode text
    std::string Expect;
  } syms[] = {
      {"KORVEL-128", "CODE-128:KORVEL-128"},   {"C39:ABC-39", "CODE-39:ABC-39"},
      {"EAN:590123412345", "EAN-13:5901234123457"}, {"EAN8:9638507", "EAN-8:96385074"},
      {"ITF:12345678", "I2/5:12345678"},        {"CBR:40156", "Codabar:A40156D"},
  };
  float y = 20;
  for (const Sym& s : syms) {
    const TBarcodeData d = SplitBarcodeText(s.Text);
    std::vector<int> runs;
    bool bar = false;
    ASSERT_TRUE(BarcodeRuns(s.Text, runs, bar)) << s.Text;
    int modules = 0;
    for (int w : runs) modules += w;
    const float w = 1.5f * static_cast<float>(modules);
    switch (d.Kind) {
      case TBarcodeKind::Code128: D.DrawBarcodeToPDF(c, d.Data, 30, y, w, 60, 0xFF000000, 0xFFFFFFFF); break;
      case TBarcodeKind::Code39: D.DrawCode39ToPDF(c, d.Data, 30, y, w, 60, 0xFF000000, 0xFFFFFFFF); break;
      case TBarcodeKind::EAN13: D.DrawEAN13ToPDF(c, d.Data, 30, y, w, 60, 0xFF000000, 0xFFFFFFFF); break;
      case TBarcodeKind::EAN8: D.DrawEAN8ToPDF(c, d.Data, 30, y, w, 60, 0xFF000000, 0xFFFFFFFF); break;
      case TBarcodeKind::ITF: D.DrawITFToPDF(c, d.Data, 30, y, w, 60, 0xFF000000, 0xFFFFFFFF); break;
      case TBarcodeKind::Codabar: D.DrawCodabarToPDF(c, d.Data, 30, y, w, 60, 0xFF000000, 0xFFFFFFFF); break;
    }
    y += 85;
  }
  D.DrawQRCodeToPDF(c, "https://example.org/korvel?q=1", 300, 20, 150, 150, 0xFF000000, 0);
  const std::string pdf = Finish();
  const std::string png = Dir.File("page");
  ASSERT_EQ(test::RunProcess({"pdftoppm", "-r", "144", "-png", "-singlefile", pdf, png}).ExitCode, 0);
  auto res = test::RunProcess({"zbarimg", "-q", png + ".png"});
  for (const Sym& s : syms) EXPECT_NE(res.Out.find(s.Expect + "\n"), std::string::npos) << s.Expect << "\n" << res.Out;
  EXPECT_NE(res.Out.find("QR-Code:https://example.org/korvel?q=1"), std::string::npos) << res.Out;
}

}  // namespace
}  // namespace korvel
