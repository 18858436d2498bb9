// Barcodes drawn on a recording canvas: background, bar positions, human-readable line.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DrawTestCanvas.h"
#include "draw/uBarcodeCore.h"
#include "draw/uRptDraw.h"

namespace korvel {
namespace {

using test::TCall;
using test::TRecordingCanvas;

constexpr TAlphaColor kBar = 0xFF102030;
constexpr TAlphaColor kBack = 0xFFFFFFFF;

// Bars as module intervals [start, end) for a rectangle one point per module wide.
std::vector<std::pair<float, float>> BarIntervals(const TRecordingCanvas& c, float left) {
  std::vector<std::pair<float, float>> out;
  for (const TCall& call : c.Only("FillRect"))
    if (call.Color == kBar) out.push_back({call.R.Left - left, call.R.Right - left});
  return out;
}

// Intervals of the bars of a width list starting with a bar.
std::vector<std::pair<float, float>> ExpectedBars(const std::vector<int>& widths) {
  std::vector<std::pair<float, float>> out;
  int x = 0;
  for (size_t i = 0; i < widths.size(); ++i) {
    if (i % 2 == 0) out.push_back({float(x), float(x + widths[i])});
    x += widths[i];
  }
  return out;
}

TEST(DrawBarcode, BarsOfEverySymbologyLandOnTheirModules) {
  struct Case {
    const char* Text;
    std::vector<int> Widths;  // element widths; empty for EAN (one rectangle per dark module)
    std::string Modules;
  };
  const Case cases[] = {
      {"FMX-12345", Code128Widths("FMX-12345"), ""},
      {"C39:ABC-39", Code39Widths("ABC-39"), ""},
      {"ITF:123456", ITFWidths("123456"), ""},
      {"CBR:40156", CodabarWidths("40156"), ""},
      {"EAN:5901234123457", {}, EAN13Modules("5901234123457")},
      {"UPCA:036000291452", {}, EAN13Modules("0036000291452")},
      {"EAN8:9638507", {}, EAN8Modules("9638507")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    int total = 0;
    for (int w : c.Widths) total += w;
    if (!c.Modules.empty()) total = static_cast<int>(c.Modules.size());
    // One point per module, so coordinates are exact module numbers.
    const TRectF r(10, 20, 10.0f + total, 70);
    TRecordingCanvas canvas;
    DrawBarcode(canvas, c.Text, r, kBar, kBack, false);

    ASSERT_FALSE(canvas.Calls.empty());
    EXPECT_EQ(canvas.Calls[0].Op, "FillRect");
    EXPECT_EQ(canvas.Calls[0].R, r);
    EXPECT_EQ(canvas.Calls[0].Color, kBack);
    EXPECT_TRUE(canvas.Only("DrawText").empty());
    for (const TCall& call : canvas.Only("FillRect")) {
      if (call.Color != kBar) continue;
      EXPECT_EQ(call.R.Top, 20);
      EXPECT_EQ(call.R.Bottom, 70);
    }

    std::vector<std::pair<float, float>> expected;
    if (c.Modules.empty()) {
      expected = ExpectedBars(c.Widths);
    } else {
      for (size_t i = 0; i < c.Modules.size(); ++i)
        if (c.Modules[i] == '1') expected.push_back({float(i), float(i + 1)});
    }
    EXPECT_EQ(BarIntervals(canvas, 10), expected);
  }
}

TEST(DrawBarcode, SymbolFillsTheRectangleWidth) {
  TRecordingCanvas canvas;
  const TRectF r(40, 96, 280, 146);
  DrawBarcode(canvas, "FMX-12345", r, kBar, kBack, false);
  const std::vector<TCall> fills = canvas.Only("FillRect");
  ASSERT_GT(fills.size(), 2u);
  EXPECT_FLOAT_EQ(fills[1].R.Left, 40);
  EXPECT_NEAR(fills.back().R.Right, 280, 1e-3);  // the stop ends with a bar
  EXPECT_NEAR(fills[1].R.Width(), 2 * 240.0f / 134, 1e-4);  // start B begins with a 2-module bar
}

TEST(DrawBarcode, BarsOfALongSymbolDoNotDriftPastTheirModules) {
  // Hundreds of elements in a box of awkward width: every bar edge is where its module
  // count puts it, so the last bar ends at the box's edge and not beyond it.
  const std::vector<std::pair<std::string, std::vector<int>>> cases = {
      {"CBR:" + std::string(300, '2'), CodabarWidths(std::string(300, '2'))},
      {"C39:" + std::string(200, 'A'), Code39Widths(std::string(200, 'A'))},
      {std::string(150, 'x'), Code128Widths(std::string(150, 'x'))},
      {"ITF:" + std::string(400, '7'), ITFWidths(std::string(400, '7'))},
  };
  const TRectF r(10, 20, 210, 80);
  for (const auto& [text, widths] : cases) {
    SCOPED_TRACE(text.substr(0, 8));
    long total = 0;
    for (int w : widths) total += w;
    const double module = 200.0 / static_cast<double>(total);
    TRecordingCanvas canvas;
    DrawBarcode(canvas, text, r, kBar, kBack, false);
    std::vector<std::pair<double, double>> expected;
    long x = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
      if (i % 2 == 0) expected.push_back({10 + x * module, 10 + (x + widths[i]) * module});
      x += widths[i];
    }
    const std::vector<std::pair<float, float>> bars = BarIntervals(canvas, 0);
    ASSERT_EQ(bars.size(), expected.size());
    for (size_t i = 0; i < bars.size(); ++i) {
      EXPECT_NEAR(bars[i].first, expected[i].first, 1e-4) << "bar " << i;
      EXPECT_NEAR(bars[i].second, expected[i].second, 1e-4) << "bar " << i;
    }
  }
}

TEST(DrawBarcode, HumanReadableLineSizes) {
  struct Case {
    float Height;
    float TextBand;
  };
  // 18 % of the height, at most 14; below 7 it becomes min(7, half the height).
  const Case cases[] = {{60, 10.8f}, {100, 14}, {30, 7}, {10, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Height);
    TRecordingCanvas canvas;
    const TRectF r(0, 100, 200, 100 + c.Height);
    DrawBarcode(canvas, "UPCA:036000291452", r, kBar, kBack, true);
    const std::vector<TCall> texts = canvas.Only("DrawText");
    ASSERT_EQ(texts.size(), 1u);
    const TCall& t = texts[0];
    EXPECT_EQ(t.Text, "0 36000 29145 2");
    EXPECT_FLOAT_EQ(t.R.Left, 0);
    EXPECT_FLOAT_EQ(t.R.Right, 200);
    EXPECT_FLOAT_EQ(t.R.Bottom, r.Bottom);
    EXPECT_NEAR(t.R.Height(), c.TextBand, 1e-4);
    EXPECT_NEAR(t.Font.Size, c.TextBand * 0.8f, 1e-4);
    EXPECT_EQ(t.Font.Name, "Arial");
    EXPECT_FALSE(t.Font.Bold);
    EXPECT_FALSE(t.Font.Italic);
    EXPECT_EQ(t.HA, rhaCenter);
    EXPECT_EQ(t.VA, rvaCenter);
    EXPECT_FALSE(t.WordWrap);
    EXPECT_EQ(t.Color, kBar);
    // Bars stop where the text band begins; the background covers everything.
    EXPECT_EQ(canvas.Calls[0].R, r);
    for (const TCall& f : canvas.Only("FillRect"))
      if (f.Color == kBar) {
        EXPECT_FLOAT_EQ(f.R.Bottom, t.R.Top);
      }
    EXPECT_EQ(canvas.Calls.back().Op, "DrawText");
  }
}

TEST(DrawBarcode, TextWithoutBarsAndBarsWithoutText) {
  // Too short EAN data: background and text, no bars.
  TRecordingCanvas invalid;
  DrawBarcode(invalid, "EAN:123", TRectF(0, 0, 100, 60), kBar, kBack, true);
  EXPECT_EQ(invalid.Ops(), (std::vector<std::string>{"FillRect", "DrawText"}));
  EXPECT_EQ(invalid.Calls[1].Text, "123");

  // An empty human-readable text leaves the bars the full height.
  TRecordingCanvas noHuman;
  DrawBarcode(noHuman, "CBR:", TRectF(0, 0, 100, 60), kBar, kBack, true);
  EXPECT_TRUE(noHuman.Only("DrawText").empty());
  EXPECT_EQ(noHuman.Only("FillRect").size(), 1u + 8);  // background, 4 bars each for start and stop
  EXPECT_FLOAT_EQ(noHuman.Calls[1].R.Bottom, 60);

  // Nothing to encode: only the background. Code 39 without text draws nothing,
  // Codabar without text its start and stop.
  for (const char* empty : {"", "ITF:", "ITF:--"}) {
    TRecordingCanvas c;
    DrawBarcode(c, empty, TRectF(0, 0, 100, 60), kBar, kBack, false);
    EXPECT_EQ(c.Ops(), std::vector<std::string>{"FillRect"}) << empty;
  }
  TRecordingCanvas c39;
  DrawCode39(c39, "", TRectF(0, 0, 100, 60), kBar, kBack);
  EXPECT_EQ(c39.Ops(), std::vector<std::string>{"FillRect"});
  TRecordingCanvas cbr;
  DrawCodabar(cbr, "", TRectF(0, 0, 100, 60), kBar, 0);
  EXPECT_EQ(cbr.Only("FillRect").size(), 8u);  // 4 bars each
}

TEST(DrawBarcode, TransparentBackgroundLeavesTheAreaUntouched) {
  TRecordingCanvas canvas;
  DrawBarcode(canvas, "EAN:5901234123457", TRectF(0, 0, 95, 40), kBar, 0x00FFFFFF, false);
  for (const TCall& call : canvas.Calls) {
    EXPECT_EQ(call.Op, "FillRect");
    EXPECT_EQ(call.Color, kBar);
    EXPECT_FLOAT_EQ(call.R.Width(), 1);  // every dark module on its own
  }
  const std::string modules = EAN13Modules("5901234123457");
  EXPECT_EQ(canvas.Calls.size(), static_cast<size_t>(std::count(modules.begin(), modules.end(), '1')));
}

}  // namespace
}  // namespace korvel
