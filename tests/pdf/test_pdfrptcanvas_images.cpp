// Pictures drawn by the PDF canvas land where the shared placement rule says,
// checked on pages rendered by poppler.

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>

#include "pdf/uPdfRptCanvas.h"
#include "report/uReportDef.h"
#include "rtl/TBitmap.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

int Diff(TAlphaColor a, TAlphaColor b) {
  return std::max({std::abs(RedOf(a) - RedOf(b)), std::abs(GreenOf(a) - GreenOf(b)), std::abs(BlueOf(a) - BlueOf(b))});
}

// Vertical bands of 96 pixels (JPEG block boundaries fall on the band edges).
TBitmap Bands(int height, const std::vector<TAlphaColor>& colors) {
  TBitmap bmp(96 * static_cast<int>(colors.size()), height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < bmp.Width(); ++x) bmp.SetPixel(x, y, colors[static_cast<std::size_t>(x / 96)]);
  return bmp;
}

TEST(PdfRptCanvasImages, FitAndCenterLandWhereThePlacementRuleSays) {
  ASSERT_TRUE(test::HaveProgram("pdftoppm"));
  constexpr TAlphaColor kBlue = 0xFF2050C0, kRed = 0xFFE02020, kGreen = 0xFF20C040, kWhite = 0xFFFFFFFF;
  const TBitmap square = Bands(96, {kBlue});
  const TBitmap tall = Bands(240, {kBlue});
  const TBitmap wide = Bands(96, {kRed, kGreen, kBlue});

  struct Case {
    const char* what;
    TRectF box;
    const TBitmap* bmp;
    TRptImageScale mode;
    TAlphaColor shown;  // colour of the part that must be visible
  };
  const std::vector<Case> cases = {
      {"fit, wide box", TRectF(50, 50, 250, 150), &square, risFit, kBlue},
      {"fit, tall picture", TRectF(20, 20, 120, 70), &tall, risFit, kBlue},
      {"center, smaller picture", TRectF(30, 30, 270, 170), &square, risCenter, kBlue},
      // 288 pixels wide in a 96 point box: only the middle band shows.
      {"center, larger picture", TRectF(100, 50, 196, 146), &wide, risCenter, kGreen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    TPdfRptCanvas canvas;
    canvas.BeginPage(300, 200);
    canvas.DrawImage(c.box, c.bmp, c.mode);
    canvas.SaveToFile(dir.File("img.pdf"));
    const auto r = test::RunProcess(
        {"pdftoppm", "-r", "144", "-png", "-singlefile", dir.File("img.pdf"), dir.File("img")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const TBitmap page = TBitmap::FromFile(dir.File("img.png"));
    ASSERT_EQ(page.Width(), 600);

    TRectF src, d;
    ComputeImagePlacement(c.box, c.bmp->Width(), c.bmp->Height(), c.mode, src, d);
    ASSERT_FALSE(d.IsEmpty());
    const auto at = [&](float x, float y) {
      return page.GetPixel(static_cast<int>(x * 2), static_cast<int>(y * 2)) | 0xFF000000;
    };
    // Inside the destination: the picture's colour from 3 points in (closer to a band
    // edge the decoder blends neighbouring colours), and no page showing 1 point in.
    const float mx = (d.Left + d.Right) / 2, my = (d.Top + d.Bottom) / 2;
    for (auto [x, y] : std::vector<std::pair<float, float>>{
             {mx, my}, {d.Left + 3, my}, {d.Right - 3, my}, {mx, d.Top + 3}, {mx, d.Bottom - 3}})
      EXPECT_LE(Diff(at(x, y), c.shown), 12) << "at " << x << "," << y << ": " << std::hex << at(x, y);
    for (auto [x, y] : std::vector<std::pair<float, float>>{
             {d.Left + 1, my}, {d.Right - 1, my}, {mx, d.Top + 1}, {mx, d.Bottom - 1}})
      EXPECT_GT(Diff(at(x, y), kWhite), 60) << "at " << x << "," << y << ": " << std::hex << at(x, y);
    // Just outside it: the page.
    for (auto [x, y] : std::vector<std::pair<float, float>>{
             {d.Left - 1, my}, {d.Right + 1, my}, {mx, d.Top - 1}, {mx, d.Bottom + 1}})
      EXPECT_EQ(at(x, y), kWhite) << "at " << x << "," << y << ": " << std::hex << at(x, y);
  }
}

// A picture drawn again, on the same page or another, from the same bitmap or from
// another one with the same pixels, is embedded once and every page draws that
// copy; a picture that differs in one pixel gets its own.
TEST(PdfRptCanvasImages, EachPictureIsEmbeddedOncePerDocument) {
  ASSERT_TRUE(test::HaveProgram("pdfimages"));
  ASSERT_TRUE(test::HaveProgram("qpdf"));
  const TBitmap blue = Bands(96, {0xFF2050C0});
  const TBitmap sameAsBlue = Bands(96, {0xFF2050C0});
  TBitmap oneDot = Bands(96, {0xFF2050C0});
  oneDot.SetPixel(95, 95, 0xFFE02020);

  test::TempDir dir;
  TPdfRptCanvas canvas;
  const TRectF box(20, 20, 116, 116), box2(150, 20, 246, 116);
  canvas.BeginPage(300, 200);
  canvas.DrawImage(box, &blue, risStretch);
  canvas.DrawImage(box2, &blue, risStretch);
  canvas.EndPage();
  canvas.BeginPage(300, 200);
  canvas.DrawImage(box, &sameAsBlue, risStretch);
  canvas.DrawImage(box2, &oneDot, risStretch);
  canvas.EndPage();
  canvas.BeginPage(300, 200);
  canvas.DrawImage(box, &blue, risFit);
  canvas.EndPage();
  canvas.SaveToFile(dir.File("img.pdf"));
  EXPECT_EQ(test::RunProcess({"qpdf", "--check", dir.File("img.pdf")}).ExitCode, 0);

  // "page num type width height color comp bpc enc interp object ID ...", one line
  // per picture drawn.
  const auto r = test::RunProcess({"pdfimages", "-list", dir.File("img.pdf")});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  std::istringstream lines(r.Out);
  std::string line;
  std::vector<std::pair<int, int>> drawn;  // page, object
  for (int skip = 0; skip < 2 && std::getline(lines, line); ++skip) {
  }
  while (std::getline(lines, line)) {
    std::istringstream cols(line);
    std::vector<std::string> c{std::istream_iterator<std::string>(cols), {}};
    ASSERT_GE(c.size(), 11u) << line;
    drawn.emplace_back(std::stoi(c[0]), std::stoi(c[10]));
  }
  ASSERT_EQ(drawn.size(), 5u) << r.Out;
  const int a = drawn[0].second, b = drawn[3].second;
  EXPECT_NE(a, b);
  EXPECT_EQ(drawn, (std::vector<std::pair<int, int>>{{1, a}, {1, a}, {2, a}, {2, b}, {3, a}})) << r.Out;
}

}  // namespace
}  // namespace korvel
