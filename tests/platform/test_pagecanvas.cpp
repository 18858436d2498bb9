// The cairo page-canvas layer: documents and pages, metrics, typefaces, and what the
// written PDF shows when rasterised.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/PageCanvas.h"
#include "platform/SystemFonts.h"
#include "rtl/Exception.h"
#include "rtl/TBitmap.h"
#include "support/PdfRaster.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

using test::RasterizePdfPage;
using test::TempDir;

// The stream closes when the function returns, so the bytes are flushed before external tools read
// the file.
void Save(TPdfDocument& Doc, const std::string& File) {
  std::ofstream out(File, std::ios::binary);
  Doc.WriteTo(out);
}

TEST(PageCanvasDocument, PagesKeepTheirSizesAndTheFileChecksClean) {
  TempDir dir;
  auto doc = TPdfDocument::Create();
  TPdfPage& p1 = doc->StartPage({200, 100, 1});
  TPaint fill;
  // Colours are 32-bit with alpha in the top byte: 0xFF0000FF is opaque blue, as the raster test
  // shows.
  fill.Color = 0xFF0000FF;
  p1.Canvas().DrawRect({10, 10, 50, 50}, fill);
  EXPECT_THROW(doc->StartPage({200, 100, 2}), Exception);  // one open page at a time
  doc->FinishPage(p1);
  TPdfPage& p2 = doc->StartPage({300, 400, 2});
  doc->FinishPage(p2);
  EXPECT_EQ(doc->PageCount(), 2);
  // Finishing a page twice throws, as does starting one after Close.
  EXPECT_THROW(doc->FinishPage(p2), Exception);
  Save(*doc, dir.File("a.pdf"));
  doc->Close();
  EXPECT_THROW(doc->StartPage({10, 10, 3}), Exception);

  // qpdf --check exits with 0 only when the file's structure checks out; pdfinfo then reports each
  // page's size in points.
  EXPECT_EQ(test::RunProcess({"qpdf", "--check", dir.File("a.pdf")}).ExitCode, 0);
  auto info = test::RunProcess({"pdfinfo", "-f", "1", "-l", "2", dir.File("a.pdf")}).Out;
  EXPECT_NE(info.find("1 size:  200 x 100 pts"), std::string::npos) << info;
  EXPECT_NE(info.find("2 size:  300 x 400 pts"), std::string::npos) << info;
}

TEST(PageCanvasDocument, RasterShowsShapesWhereTheCanvasPutThem) {
  TempDir dir;
  auto doc = TPdfDocument::Create();
  TPdfPage& page = doc->StartPage({100, 100, 1});
  TPaint red;
  red.Color = 0xFFFF0000;
  page.Canvas().DrawRect({10, 20, 40, 60}, red);  // origin top-left
  TPaint clear;
  clear.Color = 0x0000FF00;  // transparent: no mark
  page.Canvas().DrawRect({60, 60, 90, 90}, clear);
  TPaint line;
  line.Color = 0xFF0000FF;
  line.Style = TPaintStyle::Stroke;
  line.StrokeWidth = 4;
  page.Canvas().DrawLine(60, 10, 90, 10, line);
  TBitmap bmp(2, 1);
  bmp.SetPixel(0, 0, 0xFF00FF00);
  bmp.SetPixel(1, 0, 0xFF000000);
  page.Canvas().DrawBitmap(bmp, {0, 0, 1, 1}, {60, 30, 80, 50}, nullptr);  // only the green pixel
  doc->FinishPage(page);
  Save(*doc, dir.File("b.pdf"));

  // At 72 dpi one raster pixel is one point, so canvas coordinates can be probed directly.
  auto r = RasterizePdfPage(dir.File("b.pdf"), 1, 72);
  ASSERT_EQ(r.Width, 100);
  EXPECT_EQ(r.At(25, 40), 0xFF0000u);
  EXPECT_EQ(r.At(5, 40), 0xFFFFFFu);
  // The rectangle covers 10..40 by 20..60, so (25,40) is red and (25,65) is white. With a
  // bottom-left origin it would cover rows 40..80, and 65 would be red.
  EXPECT_EQ(r.At(25, 65), 0xFFFFFFu);
  EXPECT_EQ(r.At(75, 75), 0xFFFFFFu);
  // The 4-wide stroke along y = 10 covers rows 8..12: blue at 10, white at 15.
  EXPECT_EQ(r.At(75, 10), 0x0000FFu);
  EXPECT_EQ(r.At(75, 15), 0xFFFFFFu);
  // The source rectangle {0,0,1,1} takes only the green pixel and stretches it over 60..80 by
  // 30..50.
  EXPECT_EQ(r.At(70, 40), 0x00FF00u);
  EXPECT_EQ(r.At(85, 40), 0xFFFFFFu);
}

TEST(PageCanvasText, MetricsHaveNegativeAscentAndTextLandsOnTheBaseline) {
  auto face = TTypeface::CreateFromFamily("DejaVu Sans", TTypeface::NORMAL);
  ASSERT_NE(face, nullptr);
  TPaint p;
  p.Typeface = face.get();
  p.TextSize = 20;
  TFontMetrics m = p.GetFontMetrics();
  // Ascent is negative because y grows downward; descent is positive.
  EXPECT_LT(m.Ascent, -10);
  EXPECT_GT(m.Descent, 2);
  const float w = p.MeasureText("HH");
  EXPECT_NEAR(w, 2 * p.MeasureText("H"), 0.01);
  p.TextSize = 40;
  EXPECT_NEAR(p.MeasureText("HH"), 2 * w, 0.01);  // widths scale with the size

  TempDir dir;
  auto doc = TPdfDocument::Create();
  TPdfPage& page = doc->StartPage({200, 100, 1});
  page.Canvas().DrawText("HH", 20, 60, p);
  doc->FinishPage(page);
  Save(*doc, dir.File("t.pdf"));
  auto r = RasterizePdfPage(dir.File("t.pdf"), 1, 72);
  ASSERT_FALSE(r.Empty());
  // "H" sits on the baseline: ink just above y = 60, none just below it.
  int inkAbove = 0, inkBelow = 0;
  // Rows 58 and 62 lie two points either side of the baseline, scanned across the width of "HH"
  // from x = 20. "H" has no descender, so the lower row stays clean.
  for (int x = 20; x < 20 + static_cast<int>(2 * w); ++x) {
    inkAbove += r.Grey(x, 58) < 128;
    inkBelow += r.Grey(x, 62) < 128;
  }
  EXPECT_GT(inkAbove, 5);
  EXPECT_EQ(inkBelow, 0);
  // pdftotext finding "HH" shows the text can be extracted from the written file.
  EXPECT_NE(test::RunProcess({"pdftotext", dir.File("t.pdf"), "-"}).Out.find("HH"), std::string::npos);
}

TEST(PageCanvasText, TypefacesFromFilesFamiliesAndTheDefault) {
  // An unknown family gives nullptr, not a substitute face.
  EXPECT_EQ(TTypeface::CreateFromFamily("No Such Family Anywhere", TTypeface::NORMAL), nullptr);
  auto def = TTypeface::DefaultFromStyle(TTypeface::BOLD);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->Style(), TTypeface::BOLD);

  const std::string file = FindSystemFontFile("DejaVu Sans", false, false);
  ASSERT_FALSE(file.empty());
  auto regular = TTypeface::CreateFromFile(file);
  EXPECT_EQ(regular->Style(), TTypeface::NORMAL);
  auto derived = TTypeface::Create(*regular, TTypeface::BOLD_ITALIC);
  EXPECT_EQ(derived->Style(), TTypeface::BOLD_ITALIC);

  TempDir dir;
  test::WriteFile(dir.File("junk.otf"), "not a font");
  try {
    // A file that is not a font throws, and the message names the file.
    TTypeface::CreateFromFile(dir.File("junk.otf"));
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("junk.otf"), std::string::npos);
  }
}

}  // namespace
}  // namespace korvel
