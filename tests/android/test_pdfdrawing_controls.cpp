// Labels, edits, check boxes, radio buttons, shapes, lines and pictures of TPDFDrawing
// against a recording page canvas: coordinates, paints and texts.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "RecordingPageCanvas.h"
#include "android/PDFDrawing.h"

namespace korvel {
namespace {

using test::TPageCall;
using test::TRecordingPageCanvas;

constexpr const char* kFont = "DejaVu Sans";

// Metrics of the face the drawing uses for kFont at Size.
TFontMetrics Metrics(float Size, const char* Style = "Normal") {
  // A fresh paint with the face the drawing picks for kFont, so metrics match the label's. The
  // expected baseline of a top-aligned line is its box top minus Ascent.
  TPaint p;
  p.Typeface = CreateTypeface(kFont, Style);
  p.TextSize = Size;
  return p.GetFontMetrics();
}
float Width(const std::string& S, float Size) {
  TPaint p;
  p.Typeface = CreateTypeface(kFont, "Normal");
  p.TextSize = Size;
  return p.MeasureText(S);
}

class PDFDrawingControls : public ::testing::Test {
 protected:
  TPDFDrawing D;
  TRecordingPageCanvas C;
  // Every label sits at (10, 20) with size 10 and black text, so expected positions start from
  // these numbers.
  void Label(const std::string& Text, float W, float H, TAlphaColor Back, THorizontalAlign HA, TVerticalAlign VA,
             bool Wrap) {
    D.DrawLabelToPDF(&C, Text, 10, 20, W, H, 10, 0xFF000000, Back, kFont, "Normal", HA, VA, Wrap);
  }
};

TEST_F(PDFDrawingControls, VersionOfTheComponent) { EXPECT_EQ(TPDFDrawing().Version(), "1.0.0"); }

// The background is skipped only when the whole colour is 0. A transparent red with zero alpha
// still gives one filled rect.
TEST_F(PDFDrawingControls, LabelBackgroundOnlyForANonZeroColour) {
  Label("x", 100, 20, 0, haLeft, vaTop, false);
  EXPECT_TRUE(C.Of("Rect").empty());
  Label("x", 100, 20, 0x00FF0000, haLeft, vaTop, false);  // transparent red: a fill that leaves no mark
  ASSERT_EQ(C.Of("Rect").size(), 1u);
  EXPECT_EQ(C.Of("Rect")[0].Paint.Color, 0x00FF0000u);
  EXPECT_EQ(C.Of("Rect")[0].Paint.Style, TPaintStyle::Fill);
}

// Worked centre case for a 100 x 40 box at (10, 20): X = 10 + (100 − w) / 2 and Y = 20 + (40 −
// line height) / 2 − Ascent. The right/bottom case puts the text's end at 110 and its descent at
// 60.
TEST_F(PDFDrawingControls, LabelAlignmentsWithoutWrap) {
  const TFontMetrics m = Metrics(10);
  const float w = Width("Hello", 10);
  struct Case {
    THorizontalAlign HA;
    TVerticalAlign VA;
    float X, Y;
  } cases[] = {
      {haLeft, vaTop, 10, 20 - m.Ascent},
      {haCenter, vaCenter, 10 + (100 - w) / 2, 20 + (40 - (m.Descent - m.Ascent)) / 2 - m.Ascent},
      {haRight, vaBottom, 10 + 100 - w, 20 + 40 - m.Descent},
  };
  for (const Case& k : cases) {
    C.Calls.clear();
    Label("Hello", 100, 40, 0, k.HA, k.VA, false);
    ASSERT_EQ(C.Of("Text").size(), 1u);
    EXPECT_FLOAT_EQ(C.Of("Text")[0].A, k.X);
    EXPECT_FLOAT_EQ(C.Of("Text")[0].B, k.Y);
  }
}

TEST_F(PDFDrawingControls, WrappedLabelLines) {
  const TFontMetrics m = Metrics(10);
  // Wrapped lines step by 1.2 times the line height (Descent − Ascent).
  const float L = 1.2f * (m.Descent - m.Ascent);
  // a b a in a box wide enough for "a b" only.
  const float box = Width("a b", 10) + 0.5f;
  Label("a b a", box, 100, 0, haLeft, vaTop, true);
  auto t = C.Of("Text");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].Text, "a b");
  EXPECT_EQ(t[1].Text, "a");
  EXPECT_FLOAT_EQ(t[1].B - t[0].B, L);
  EXPECT_FLOAT_EQ(MeasureWrappedTextHeight("a b a", box, 10, kFont, "Normal"), 2 * L);

  // A first word wider than the box leaves an empty first line, which counts.
  C.Calls.clear();
  // The box fits "Wide" but not "Wideword". The first candidate overflows while the current line
  // is still empty, so an empty line is kept. "Wideword" then lands one step L down, and the
  // measured height is 3L.
  Label("Wideword x", Width("Wide", 10), 100, 0, haLeft, vaTop, true);
  t = C.Of("Text");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].Text, "Wideword");
  EXPECT_FLOAT_EQ(t[0].B, 20 - m.Ascent + L);
  EXPECT_FLOAT_EQ(MeasureWrappedTextHeight("Wideword x", Width("Wide", 10), 10, kFont, "Normal"), 3 * L);

  // Empty text: nothing drawn, no height; one word: one line.
  C.Calls.clear();
  Label("", 50, 100, 0, haLeft, vaTop, true);
  EXPECT_TRUE(C.Of("Text").empty());
  EXPECT_EQ(MeasureWrappedTextHeight("", 50, 10, kFont, "Normal"), 0);
  EXPECT_FLOAT_EQ(MeasureWrappedTextHeight("word", 500, 10, kFont, "Normal"), L);
}

// Greedy wrapping that measures every candidate line whole: what the drawing's
// wrapping must match line for line (it works from per-character estimates and
// measures only the candidates those leave open).
std::vector<std::string> WrapByMeasuring(const std::string& Para, float Box) {
  std::vector<std::string> lines;
  std::string current;
  size_t start = 0;
  // Running while start equals the size handles a trailing space or empty text as one more, empty,
  // word. Empty text yields no lines.
  while (start <= Para.size()) {
    size_t end = Para.find(' ', start);
    if (end == std::string::npos) end = Para.size();
    const std::string word = Para.substr(start, end - start);
    const std::string candidate = current.empty() ? word : current + " " + word;
    // An overflowing candidate closes the current line even when it is empty. That empty line is
    // kept and still takes room.
    if (Width(candidate, 10) > Box) {
      lines.push_back(current);
      current = word;
    } else {
      current = candidate;
    }
    start = end + 1;
  }
  // Only a non-empty last line is added, so a paragraph ending in a fitting word is not lost and
  // an empty tail adds nothing.
  if (!current.empty()) lines.push_back(current);
  return lines;
}

TEST_F(PDFDrawingControls, WrappingBreaksWhereMeasuringEveryCandidateBreaks) {
  std::string many;
  // 3000 words "w" plus (i × 7919 mod 1000) give varied widths, which exercises the
  // estimate-then-measure path on long input.
  for (int i = 0; i < 3000; ++i) many += (i ? " w" : "w") + std::to_string(i * 7919 % 1000);
  const float exact = Width("a b", 10);
  const struct {
    std::string Text;
    float Box;
  } cases[] = {
      {"a b a", exact}, {"a b a", std::nextafter(exact, 0.0f)}, {"a b a", std::nextafter(exact, 100.0f)},
      {"Größe über alles naïve café", 40}, {"\xC3(ab cd ef \xFF gh", 20}, {"x  y   z", 8},
      {many, 50}, {many, 250}, {many, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text.substr(0, 30) + " in " + std::to_string(c.Box));
    C.Calls.clear();
    // A 1e6-high box keeps the vertical clipping of the text from dropping lines.
    Label(c.Text, c.Box, 1e6f, 0, haLeft, vaTop, true);
    std::vector<std::string> drawn;
    for (const auto& call : C.Of("Text")) drawn.push_back(call.Text);
    std::vector<std::string> expected;
    for (const std::string& line : WrapByMeasuring(c.Text, c.Box))
      if (!line.empty()) expected.push_back(line);  // empty lines take room but draw nothing
    EXPECT_EQ(drawn, expected);
  }
}

TEST_F(PDFDrawingControls, TextThatCanBeOnNoPageIsNotDrawn) {
  // Pages are at most 14,400 pt on a side. A line of 100,000 "H" (over 700,000 pt) is
  // drawn only as far as 14,400 pt past its box; of 50,000 wrapped lines only those
  // that start within 14,400 pt below the box.
  const float h = Width("H", 10);
  // The unwrapped line keeps its start at x = 10. Only about (200 + 14400) / width("H") characters
  // are drawn, within 2.
  Label(std::string(100000, 'H'), 200, 20, 0, haLeft, vaTop, false);
  auto t = C.Of("Text");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_FLOAT_EQ(t[0].A, 10);
  EXPECT_NEAR(static_cast<double>(t[0].Text.size()), (200 + 14400) / h, 2);

  C.Calls.clear();
  std::string words;
  for (int i = 0; i < 50000; ++i) words += "w ";
  // One "w" per line gives about (20 + 14400) / L drawn lines. The last one drawn is still a plain
  // "w".
  Label(words, Width("w", 10) + 1, 20, 0, haLeft, vaTop, true);
  t = C.Of("Text");
  const float L = 1.2f * (Metrics(10).Descent - Metrics(10).Ascent);
  EXPECT_NEAR(static_cast<double>(t.size()), (20 + 14400) / L, 2);
  EXPECT_EQ(t.back().Text, "w");
}

TEST_F(PDFDrawingControls, WrappedBottomLabelOfOneLineSitsLikeAnUnwrappedOne) {
  Label("Total", 200, 50, 0, haRight, vaBottom, true);
  Label("Total", 200, 50, 0, haRight, vaBottom, false);
  auto t = C.Of("Text");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_FLOAT_EQ(t[0].A, t[1].A);
  EXPECT_FLOAT_EQ(t[0].B, t[1].B);
  // With a bottom-aligned single line, the baseline is the box bottom 70 minus Descent, wrapped or
  // not.
  EXPECT_FLOAT_EQ(t[0].B, 20 + 50 - Metrics(10).Descent);
}

TEST_F(PDFDrawingControls, LineBreaksStartNewLinesAndMeasureTheSame) {
  const TFontMetrics m = Metrics(10);
  const float L = 1.2f * (m.Descent - m.Ascent);
  // "\r\n" counts as one break, so the lines are one step L apart, not two.
  Label("one\r\ntwo", 200, 100, 0, haLeft, vaTop, false);
  auto t = C.Of("Text");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].Text, "one");
  EXPECT_EQ(t[1].Text, "two");
  EXPECT_FLOAT_EQ(t[1].B - t[0].B, L);
  C.Calls.clear();
  Label("one\n\nthree", 200, 100, 0, haLeft, vaTop, true);  // an empty paragraph keeps its line
  t = C.Of("Text");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_FLOAT_EQ(t[1].B - t[0].B, 2 * L);
  // The empty middle paragraph draws nothing but adds a line, giving a gap of 2L and a height of
  // 3L.
  EXPECT_FLOAT_EQ(MeasureWrappedTextHeight("one\n\nthree", 200, 10, kFont, "Normal"), 3 * L);
}

TEST_F(PDFDrawingControls, EditBorderSides) {
  D.DrawEditToPDF(&C, "v", 0, 0, 80, 20, 10, 0xFF000000, 0xFFFFFFFF, 0xFF0000FF, kFont, "Normal", haLeft, vaTop, 2,
                  false, false, true, true);
  auto lines = C.Of("Line");
  ASSERT_EQ(lines.size(), 2u);
  // bottom, then left
  EXPECT_EQ((std::vector<float>{lines[0].A, lines[0].B, lines[0].C, lines[0].D}), (std::vector<float>{0, 20, 80, 20}));
  EXPECT_EQ((std::vector<float>{lines[1].A, lines[1].B, lines[1].C, lines[1].D}), (std::vector<float>{0, 0, 0, 20}));
  EXPECT_EQ(lines[0].Paint.StrokeWidth, 2);
  // Text starts 2 in from the edge. The second call, with a 1-wide border, also pads by 2, so
  // padding does not follow border width.
  EXPECT_EQ(C.Of("Text")[0].A, 2);  // left padding

  C.Calls.clear();
  // With all four sides on, the border is one stroked rect instead of lines.
  D.DrawEditToPDF(&C, "v", 0, 0, 80, 20, 10, 0xFF000000, 0, 0xFF0000FF, kFont, "Normal", haRight, vaTop, 1, true,
                  true, true, true);
  EXPECT_TRUE(C.Of("Line").empty());
  auto rects = C.Of("Rect");
  ASSERT_EQ(rects.size(), 2u);  // the (transparent) background is always filled, then the border
  EXPECT_EQ(rects[0].Paint.Style, TPaintStyle::Fill);
  EXPECT_EQ(rects[1].Paint.Style, TPaintStyle::Stroke);
  EXPECT_FLOAT_EQ(C.Of("Text")[0].A, 80 - Width("v", 10) - 2);
}

// Line breaks in an edit's text start lines, as in a label's.
TEST_F(PDFDrawingControls, EditKeepsLineBreaks) {
  D.DrawEditToPDF(&C, "first\r\nsecond", 0, 0, 80, 40, 10, 0xFF000000, 0, 0xFF0000FF, kFont, "Normal", haRight,
                  vaTop, 1, true, true, true, true);
  const auto t = C.Of("Text");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].Text, "first");
  EXPECT_EQ(t[1].Text, "second");
  EXPECT_FLOAT_EQ(t[1].A, 80 - Width("second", 10) - 2);  // each line aligned by itself
  EXPECT_GT(t[1].B, t[0].B + 10);
}

TEST_F(PDFDrawingControls, CheckBoxGeometry) {
  // The box side is 0.6 of the height: 12 for 20, centred as 100 + (20 − 12) / 2 = 104. Its text
  // starts 5 past the box, at 27.
  D.DrawCheckBoxToPDF(&C, "Yes", 10, 100, 120, 20, 10, 0xFF112233, 0xFFFFFFFF, 0xFF000000, kFont, "Normal", false,
                      haLeft, vaCenter);
  auto rects = C.Of("Rect");
  ASSERT_EQ(rects.size(), 2u);
  for (const TPageCall& r : rects) {
    EXPECT_FLOAT_EQ(r.A, 10);
    EXPECT_FLOAT_EQ(r.B, 104);
    EXPECT_FLOAT_EQ(r.C, 22);
    EXPECT_FLOAT_EQ(r.D, 116);
  }
  EXPECT_EQ(rects[1].Paint.StrokeWidth, 1);
  EXPECT_TRUE(C.Of("Line").empty());  // unchecked: no tick
  EXPECT_FLOAT_EQ(C.Of("Text")[0].A, 10 + 12 + 5);

  C.Calls.clear();
  D.DrawCheckBoxToPDF(&C, "Yes", 10, 100, 120, 20, 10, 0xFF112233, 0xFFFFFFFF, 0xFF000000, kFont, "Bold", true,
                      haLeft, vaTop);
  auto tick = C.Of("Line");
  ASSERT_EQ(tick.size(), 2u);
  // Tick for the 12 box: it starts at (12.4, 110), drops to (14.8, 116) on the box bottom, and
  // rises to (19.6, 104) on the box top. It is drawn in the first colour argument.
  EXPECT_FLOAT_EQ(tick[0].A, 10 + 0.2f * 12);
  EXPECT_FLOAT_EQ(tick[0].B, 110);
  EXPECT_FLOAT_EQ(tick[0].C, 10 + 0.4f * 12);
  EXPECT_FLOAT_EQ(tick[0].D, 116);
  EXPECT_FLOAT_EQ(tick[1].C, 10 + 0.8f * 12);
  EXPECT_FLOAT_EQ(tick[1].D, 104);
  EXPECT_EQ(tick[0].Paint.Color, 0xFF112233u);
  EXPECT_EQ(C.Of("Text")[0].FaceStyle, TTypeface::BOLD);
}

TEST_F(PDFDrawingControls, RadioButtonAndCircle) {
  // For height 20 the radius is 6 (0.3 h), centred at (x + 6, y + 10). The dot's radius is 0.6 of
  // that, 3.6, and the text starts 5 past the circle, at 17.
  D.DrawRadioButtonToPDF(&C, "On", 0, 0, 100, 20, 10, 0xFF00FF00, 0xFFFFFFFF, 0xFF000000, kFont, "Normal", true,
                         haLeft, vaTop);
  auto circles = C.Of("Circle");
  ASSERT_EQ(circles.size(), 3u);  // fill, outline, dot
  EXPECT_FLOAT_EQ(circles[0].A, 6);
  EXPECT_FLOAT_EQ(circles[0].B, 10);
  EXPECT_FLOAT_EQ(circles[0].C, 6);
  EXPECT_FLOAT_EQ(circles[2].C, 3.6f);
  EXPECT_EQ(circles[2].Paint.Color, 0xFF00FF00u);
  EXPECT_FLOAT_EQ(C.Of("Text")[0].A, 17);

  C.Calls.clear();
  // The circle fits the smaller side of 100 x 40: centre (50, 20) and radius 20, filled and then
  // stroked.
  D.DrawCircleToPDF(&C, 0, 0, 100, 40, 0xFF000000, 0xFFFF0000, 1);
  circles = C.Of("Circle");
  ASSERT_EQ(circles.size(), 2u);
  EXPECT_EQ((std::vector<float>{circles[0].A, circles[0].B, circles[0].C}), (std::vector<float>{50, 20, 20}));
  EXPECT_EQ(circles[0].Paint.Style, TPaintStyle::Fill);
  EXPECT_EQ(circles[1].Paint.Style, TPaintStyle::Stroke);
}

TEST_F(PDFDrawingControls, ShapesFillThenStrokeAndLinesKeepTheirWidth) {
  // A zero fill colour is still filled. The rect is recorded as left, top, right, bottom, so 1 +
  // 30 = 31 and 2 + 40 = 42.
  D.DrawRoundRectToPDF(&C, 1, 2, 30, 40, 5, 6, 0xFF000000, 0x00000000, 3);
  auto rr = C.Of("RoundRect");
  ASSERT_EQ(rr.size(), 2u);
  EXPECT_EQ(rr[0].Paint.Style, TPaintStyle::Fill);
  EXPECT_EQ(rr[1].Paint.StrokeWidth, 3);
  EXPECT_EQ((std::vector<float>{rr[1].A, rr[1].B, rr[1].C, rr[1].D, rr[1].Rx, rr[1].Ry}),
            (std::vector<float>{1, 2, 31, 42, 5, 6}));
  D.DrawEllipseToPDF(&C, 0, 0, 10, 20, 0xFF000000, 0xFFFFFFFF, 1);
  EXPECT_EQ(C.Of("Oval").size(), 2u);
  D.DrawLineToPDF(&C, 1, 2, 3, 4, 0xFF0000FF, 0.1f);
  EXPECT_FLOAT_EQ(C.Of("Line")[0].Paint.StrokeWidth, 0.1f);  // no minimum width
}

TEST_F(PDFDrawingControls, ImageSourceRectangles) {
  TBitmap bmp(40, 30);
  D.DrawImageToPDF(&C, 10.5f, 20.5f, 100, 50, &bmp, 5, 5, 5, 20);  // zero-width source: whole bitmap
  auto b = C.Of("Bitmap");
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ((std::vector<int>{b[0].Src.Left, b[0].Src.Top, b[0].Src.Right, b[0].Src.Bottom}),
            (std::vector<int>{0, 0, 40, 30}));
  // halves to even: 10.5 -> 10, 20.5 -> 20, 110.5 -> 110, 70.5 -> 70
  EXPECT_EQ((std::vector<int>{b[0].Dst.Left, b[0].Dst.Top, b[0].Dst.Right, b[0].Dst.Bottom}),
            (std::vector<int>{10, 20, 110, 70}));
  // Source edges round half to even as well: 1.5 → 2, 2.5 → 2, 11.5 → 12 and 12.4 → 12.
  D.DrawImageToPDF(&C, 0, 0, 10, 10, &bmp, 1.5f, 2.5f, 11.5f, 12.4f);
  b = C.Of("Bitmap");
  EXPECT_EQ((std::vector<int>{b[1].Src.Left, b[1].Src.Top, b[1].Src.Right, b[1].Src.Bottom}),
            (std::vector<int>{2, 2, 12, 12}));
  TBitmap empty;
  D.DrawImageToPDF(&C, 0, 0, 10, 10, &empty, 0, 0, 1, 1);
  D.DrawImageToPDF(&C, 0, 0, 10, 10, nullptr, 0, 0, 1, 1);
  // An empty bitmap or a null one adds no call, so only the first two draws are counted.
  EXPECT_EQ(C.Of("Bitmap").size(), 2u);
}

}  // namespace
}  // namespace korvel
