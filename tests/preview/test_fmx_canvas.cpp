// The screen and printer canvas: sheet placement, single-page suppression, the
// page-advance callback, the drawing rules and measuring without a target.

#include <gtest/gtest.h>

#include <cmath>

#include <QColor>
#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include "preview/uFmxRptCanvas.h"
#include "rtl/TBitmap.h"

namespace korvel {
namespace {

constexpr QRgb kGrey = 0xFF686868;

QImage Surface(int w, int h, QRgb fill = kGrey) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(fill);
  return img;
}

bool IsWhite(QRgb c) { return qRed(c) > 250 && qGreen(c) > 250 && qBlue(c) > 250; }

int CountPixels(const QImage& img, QRgb c, int tol = 8) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = img.pixel(x, y);
      if (std::abs(qRed(p) - qRed(c)) <= tol && std::abs(qGreen(p) - qGreen(c)) <= tol &&
          std::abs(qBlue(p) - qBlue(c)) <= tol)
        ++n;
    }
  return n;
}

TEST(FmxCanvasSheets, StackedPagesRunDownOneColumnGapApart) {
  // Scale 2, gap 10: pages of 40 x 30 points are 80 x 60 pixel sheets at y = 10, 80, 150.
  QImage img = Surface(110, 230);
  {
    QPainter p(&img);
    TFmxRptCanvas canvas(&p, 2, 10, 40, 30);
    for (int i = 0; i < 3; ++i) {
      canvas.BeginPage(40, 30);
      EXPECT_FLOAT_EQ(canvas.OX(), 10);
      EXPECT_FLOAT_EQ(canvas.OY(), 10 + i * 70.0f);
      canvas.FillRect({5, 5, 10, 10}, 0xFFFF0000);  // device (20,20)-(30,30) on the sheet
      canvas.EndPage();
    }
    EXPECT_EQ(canvas.PageCount(), 3);
  }
  for (int i = 0; i < 3; ++i) {
    const int top = 10 + i * 70;
    EXPECT_EQ(img.pixel(50, top + 50), 0xFFFFFFFF) << "sheet " << i;
    EXPECT_EQ(img.pixel(25, top + 15), 0xFFFF0000) << "red square on sheet " << i;
    EXPECT_EQ(qRed(img.pixel(50, top)), 0xA0) << "top border of sheet " << i;
    // Shadow: 3 pixels right of the sheet, darker than the grey background.
    EXPECT_LT(qRed(img.pixel(10 + 80 + 1, top + 30)), 0x68) << "shadow of sheet " << i;
    EXPECT_EQ(img.pixel(5, top + 30), kGrey) << "gap left of sheet " << i;
  }
  EXPECT_EQ(img.pixel(50, 10 + 60 + 5), kGrey);  // between sheet 0 and sheet 1
}

TEST(FmxCanvasSheets, A4SecondSheetStartsOneSheetAndGapBelowTheFirst) {
  QImage img = Surface(640, 1800);
  QPainter p(&img);
  TFmxRptCanvas drawn(&p, 1, 16, 595, 842);
  drawn.BeginPage(595, 842);
  drawn.EndPage();
  drawn.BeginPage(595, 842);
  EXPECT_FLOAT_EQ(drawn.OY(), 874);
  drawn.EndPage();
  p.end();
  EXPECT_EQ(qRed(img.pixel(300, 874)), 0xA0);
  EXPECT_EQ(img.pixel(300, 880), 0xFFFFFFFF);
}

TEST(FmxCanvasSheets, OnlyPageIdxDrawsThatPageAloneAtTheGapAndCountsAll) {
  const TAlphaColor colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
  QImage img = Surface(60, 60);
  QPainter p(&img);
  TFmxRptCanvas canvas(&p, 1, 5, 40, 40);
  canvas.SetOnlyPageIdx(2);
  for (int i = 0; i < 4; ++i) {
    canvas.BeginPage(40, 40);
    EXPECT_EQ(canvas.Suppressed(), i != 2);
    canvas.FillRect({0, 0, 40, 40}, colours[i]);
    canvas.DrawLine({0, 0}, {40, 40}, colours[i], 3);
    canvas.DrawText("Xy", {0, 0, 40, 40}, RptFont("Arial", 20, false, false), rhaLeft, rvaTop, false, colours[i]);
    canvas.EndPage();
  }
  EXPECT_EQ(canvas.PageCount(), 4);
  p.end();
  EXPECT_EQ(img.pixel(20, 20), 0xFF0000FF);
  EXPECT_EQ(img.pixel(6, 35), 0xFF0000FF);
  EXPECT_EQ(CountPixels(img, 0xFFFF0000, 0) + CountPixels(img, 0xFF00FF00, 0) + CountPixels(img, 0xFFFFFF00, 0), 0);
  EXPECT_EQ(img.pixel(2, 2), kGrey);  // the gap
}

TEST(FmxCanvasPrint, PageAdvanceComesBeforeEveryPageButTheFirst) {
  QImage img = Surface(50, 50);
  QPainter p(&img);
  std::vector<std::string> events;
  auto canvas = TFmxRptCanvas::CreateForPrint(&p, 1, 50, 50, [&] { events.push_back("next"); });
  for (int i = 0; i < 3; ++i) {
    canvas->BeginPage(50, 50);
    events.push_back("page" + std::to_string(i));
    EXPECT_FLOAT_EQ(canvas->OX(), 0);
    EXPECT_FLOAT_EQ(canvas->OY(), 0);
    canvas->EndPage();
  }
  p.end();
  EXPECT_EQ(events, (std::vector<std::string>{"page0", "next", "page1", "next", "page2"}));
  EXPECT_EQ(img.pixel(25, 25), kGrey);  // print mode draws no sheet
}

TEST(FmxCanvasDrawing, ThinStrokesTransparentColoursAndShortPaths) {
  QImage img = Surface(100, 100, 0xFFFFFFFF);
  QPainter p(&img);
  auto canvas = TFmxRptCanvas::CreateForPrint(&p, 1, 100, 100, {});
  canvas->BeginPage(100, 100);
  canvas->DrawLine({10, 20.5f}, {90, 20.5f}, 0xFF000000, 0);  // width 0 still draws (at 0.5)
  canvas->FillRect({0, 40, 100, 60}, 0x00FF0000);              // alpha 0: nothing
  canvas->StrokeRect({0, 40, 100, 60}, 0x00FF0000, 2);
  canvas->DrawLine({0, 50}, {100, 50}, 0x0000FF00, 4);
  canvas->FillPath({{0, 40}, {100, 60}}, 0xFF0000FF);  // two points: nothing
  canvas->FillPath({{0, 40}, {100, 40}, {50, 60}}, 0x000000FF);
  // Only the stroke of the ellipse is transparent: the fill stays.
  canvas->DrawEllipse({10, 70, 30, 90}, 0x00000000, 0xFF00FF00, 2);
  canvas->FillPath({{60, 70}, {90, 70}, {75, 95}}, 0xFFFF0000);
  canvas->EndPage();
  p.end();
  EXPECT_LT(qRed(img.pixel(50, 20)), 250) << "hairline missing";
  for (int x = 0; x < 100; x += 7)
    for (int y = 40; y <= 60; ++y) ASSERT_TRUE(IsWhite(img.pixel(x, y))) << x << "," << y;
  EXPECT_EQ(img.pixel(20, 80), 0xFF00FF00);
  EXPECT_EQ(img.pixel(75, 75), 0xFFFF0000);
}

TEST(FmxCanvasDrawing, TextIsClippedToItsBoxAndScaled) {
  QImage img = Surface(200, 100, 0xFFFFFFFF);
  QPainter p(&img);
  auto canvas = TFmxRptCanvas::CreateForPrint(&p, 2, 100, 50, {});
  canvas->BeginPage(100, 50);
  // A 30-point text in a box 10 points high: nothing may land outside the box.
  canvas->DrawText("WWWWWWWWWW", {10, 10, 60, 20}, RptFont("Arial", 30, true, false), rhaLeft, rvaTop, false,
                  0xFF000000);
  canvas->EndPage();
  p.end();
  int inside = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      const bool in = x >= 20 && x < 120 && y >= 20 && y < 40;
      const QRgb c = img.pixel(x, y);
      if (in && qRed(c) < 128) ++inside;
      if (!in) {
        ASSERT_TRUE(IsWhite(c)) << "ink outside the box at " << x << "," << y;
      }
    }
  EXPECT_GT(inside, 200);
}

TEST(FmxCanvasDrawing, WrappedTextTakesTheHeightItMeasures) {
  const TRptFont f = RptFont("Arial", 10, false, false);
  const std::string text = "alpha beta gamma delta epsilon zeta";
  QImage img = Surface(200, 500, 0xFFFFFFFF);
  QPainter p(&img);
  auto canvas = TFmxRptCanvas::CreateForPrint(&p, 2, 100, 250, {});
  canvas->BeginPage(100, 250);
  canvas->DrawText(text, {10, 10, 70, 240}, f, rhaLeft, rvaTop, true, 0xFF000000);
  const float wrapped = canvas->MeasureWrappedHeight(text, 60, f);
  const float line = canvas->MeasureText("alpha", f).cy;
  canvas->EndPage();
  p.end();
  int lowest = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qRed(img.pixel(x, y)) < 128) lowest = y;
  ASSERT_GE(wrapped, 3 * line - 0.5f);  // several lines at 60 points
  // Ink runs down into the last measured line and not below the measured height.
  EXPECT_GT(lowest, static_cast<int>((10 + wrapped - line) * 2));
  EXPECT_LE(lowest, static_cast<int>(std::ceil((10 + wrapped) * 2)));
}

TEST(FmxCanvasMeasure, WorksWithoutTargetAndIgnoresTheScale) {
  TFmxRptCanvas counting(nullptr, 1, 0, 595, 842);
  QImage img = Surface(10, 10);
  QPainter p(&img);
  TFmxRptCanvas scaled(&p, 3.5f, 16, 595, 842);
  const TRptFont f = RptFont("Arial", 12, false, false);
  const TSizeF a = counting.MeasureText("Grand total 1234", f);
  const TSizeF b = scaled.MeasureText("Grand total 1234", f);
  EXPECT_EQ(a, b);
  // Helvetica-like metrics: 16 characters at 12 points are some 60 to 110 points wide,
  // one line about 1.1 to 1.3 sizes high.
  EXPECT_GT(a.cx, 60);
  EXPECT_LT(a.cx, 110);
  EXPECT_GT(a.cy, 12);
  EXPECT_LT(a.cy, 16);
  // Bigger and bold measure wider.
  EXPECT_GT(counting.MeasureText("Grand total 1234", RptFont("Arial", 12, true, false)).cx, a.cx);
  EXPECT_NEAR(counting.MeasureText("Grand total 1234", RptFont("Arial", 24, false, false)).cx, 2 * a.cx, 1.0);
  // Line breaks always start a line, 1.15 line heights below the last as in the PDF;
  // wrapping only in the wrapped height.
  const TSizeF two = counting.MeasureText("first\nsecond", f);
  EXPECT_NEAR(two.cy, 2.15f * a.cy, 0.05);
  const float oneLine = counting.MeasureWrappedHeight("alpha beta gamma delta", 1000, f);
  const float wrapped = counting.MeasureWrappedHeight("alpha beta gamma delta", 40, f);
  EXPECT_NEAR(oneLine, a.cy, 0.5);
  EXPECT_GE(wrapped, 3 * a.cy - 1);
  EXPECT_EQ(counting.MeasureWrappedHeight("alpha beta gamma delta", 40, f),
            scaled.MeasureWrappedHeight("alpha beta gamma delta", 40, f));
}

TEST(FmxCanvasDrawing, ImagesGoThroughThePlacementOfTheirScaleMode) {
  TBitmap bmp(2, 1);
  bmp.SetPixel(0, 0, 0xFFFF0000);
  bmp.SetPixel(1, 0, 0xFF0000FF);
  QImage img = Surface(100, 100, 0xFFFFFFFF);
  QPainter p(&img);
  auto canvas = TFmxRptCanvas::CreateForPrint(&p, 1, 100, 100, {});
  canvas->BeginPage(100, 100);
  canvas->DrawImage({0, 0, 100, 100}, &bmp, risStretch);
  canvas->DrawImage({0, 0, 10, 10}, nullptr, risStretch);
  canvas->EndPage();
  p.end();
  EXPECT_EQ(img.pixel(10, 90), 0xFFFF0000);
  EXPECT_EQ(img.pixel(90, 10), 0xFF0000FF);
}


TEST(FmxCanvasFonts, FamiliesResolveToTheFacesThePdfSideEmbeds) {
  TFmxRptCanvas canvas(nullptr, 1, 0, 100, 100);
  // "Arial" is served by its metric-compatible face; a family nobody has falls back to
  // regular Arial, bold or not, as in the PDF.
  const QFontInfo arial(TFmxRptCanvas::MakeFont(RptFont("Arial", 12, false, false), 12, 72));
  EXPECT_EQ(arial.family().toStdString(), "Liberation Sans");
  const TSizeF regular = canvas.MeasureText("Fallback 123", RptFont("Arial", 12, false, false));
  EXPECT_EQ(canvas.MeasureText("Fallback 123", RptFont("No Such Family 9x", 12, true, false)), regular);
  const QFont serifBold = TFmxRptCanvas::MakeFont(RptFont("Liberation Serif", 12, true, true), 12, 72);
  EXPECT_EQ(QFontInfo(serifBold).family().toStdString(), "Liberation Serif");
  EXPECT_TRUE(QFontInfo(serifBold).bold());
  EXPECT_TRUE(QFontInfo(serifBold).italic());
}

// Columns of the leftmost and rightmost inked pixels, or (-1, -1) without any.
std::pair<int, int> InkColumns(const QImage& img) {
  int left = -1, right = -1;
  for (int x = 0; x < img.width(); ++x)
    for (int y = 0; y < img.height(); ++y)
      if (qGray(img.pixel(x, y)) < 224) {
        if (left < 0) left = x;
        right = x;
        break;
      }
  return {left, right};
}

TEST(FmxCanvasTextRuns, PiecesAreMeasuredLikeThePdfAndSetWhereMeasuredAtEveryZoom) {
  const TRptFont f = RptFont("Liberation Serif", 11, false, false);
  TFmxRptCanvas measuring(nullptr, 1, 0, 100, 100);
  // Spaces at the ends of a piece count: the next piece starts after them.
  const TRptTextMetrics spaced = measuring.MeasureTextRun("shown to ", f);
  EXPECT_GT(spaced.Width, measuring.MeasureTextRun("shown to", f).Width + 2);
  EXPECT_NEAR(spaced.Ascent, 0.891f * 11, 0.05f);
  EXPECT_NEAR(spaced.Descent, 0.216f * 11, 0.05f);

  const std::string text = "mmmmmmmmmmmmmmmmmmmm";
  const float w = measuring.MeasureTextRun(text, f).Width;
  for (const float scale : {0.5f, 1.0f, 3.0f}) {
    QImage img = Surface(static_cast<int>(260 * scale), static_cast<int>(40 * scale), 0xFFFFFFFF);
    {
      QPainter p(&img);
      auto canvas = TFmxRptCanvas::CreateForPrint(&p, scale, 260, 40, {});
      canvas->BeginPage(260, 40);
      canvas->DrawTextRun(text, 10, 30, f, 0xFF000000, {0, 0, 260, 40});
      canvas->EndPage();
    }
    // The piece ends where it was measured to end (an m's side bearing away).
    const auto [left, right] = InkColumns(img);
    EXPECT_NEAR(left, 10 * scale, 0.05 * 11 * scale + 1.5) << "zoom " << scale;
    EXPECT_NEAR(right, (10 + w) * scale, 0.05 * 11 * scale + 1.5) << "zoom " << scale;
  }

  // Clipped to the box given.
  QImage img = Surface(260, 40, 0xFFFFFFFF);
  {
    QPainter p(&img);
    auto canvas = TFmxRptCanvas::CreateForPrint(&p, 1, 260, 40, {});
    canvas->BeginPage(260, 40);
    canvas->DrawTextRun(text, 10, 30, f, 0xFF000000, {0, 0, 60, 40});
    canvas->EndPage();
  }
  const int right = InkColumns(img).second;
  EXPECT_LE(right, 59);
  EXPECT_GE(right, 50);
}

}  // namespace
}  // namespace korvel
