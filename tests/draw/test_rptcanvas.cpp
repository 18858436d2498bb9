#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

#include "draw/uRptCanvas.h"

namespace korvel {
namespace {

TEST(RptCanvas, IsTranspColorLooksAtTheAlphaByteOnly) {
  struct Case {
    TAlphaColor c;
    bool transparent;
  } cases[] = {{0x00FFFFFF, true}, {0x01000000, false}, {0, true}, {0xFF000000, false}, {0x00123456, true}};
  for (const Case& c : cases) EXPECT_EQ(IsTranspColor(c.c), c.transparent) << std::hex << c.c;
}

TEST(RptCanvas, RptFontSetsTheFourFields) {
  const TRptFont f = RptFont("Arial", 10, true, false);
  EXPECT_EQ(f.Name, "Arial");
  EXPECT_EQ(f.Size, 10.0f);
  EXPECT_TRUE(f.Bold);
  EXPECT_FALSE(f.Italic);
  EXPECT_EQ(f, (TRptFont{"Arial", 10, true, false}));
}

// Holders of the interface cannot free a canvas; only its owner can.
static_assert(std::is_abstract_v<IRptCanvas>);
static_assert(!std::is_destructible_v<IRptCanvas>);

class CountingCanvas final : public IRptCanvas {
 public:
  explicit CountingCanvas(int* alive) : FAlive(alive) { ++*FAlive; }
  ~CountingCanvas() override { --*FAlive; }
  void BeginPage(float, float) override { ++Calls; }
  void EndPage() override { ++Calls; }
  void FillRect(const TRectF&, TAlphaColor) override { ++Calls; }
  void StrokeRect(const TRectF&, TAlphaColor, float) override { ++Calls; }
  void DrawLine(const TPointF&, const TPointF&, TAlphaColor, float) override { ++Calls; }
  void DrawRoundRect(const TRectF&, float, float, TAlphaColor, TAlphaColor, float) override { ++Calls; }
  void DrawEllipse(const TRectF&, TAlphaColor, TAlphaColor, float) override { ++Calls; }
  void FillPath(const std::vector<TPointF>&, TAlphaColor) override { ++Calls; }
  void DrawText(const std::string&, const TRectF&, const TRptFont&, TRptHorzAlign, TRptVertAlign, bool,
                TAlphaColor) override {
    ++Calls;
  }
  TSizeF MeasureText(const std::string& S, const TRptFont& F) override { return {S.size() * F.Size / 2, F.Size}; }
  float MeasureWrappedHeight(const std::string&, float, const TRptFont& F) override { return F.Size; }
  void DrawImage(const TRectF&, const TBitmap*, TRptImageScale) override { ++Calls; }
  void DrawTextRun(const std::string&, float, float, const TRptFont&, TAlphaColor, const TRectF&) override {
    ++Calls;
  }
  TRptTextMetrics MeasureTextRun(const std::string& S, const TRptFont& F) override {
    return {S.size() * F.Size / 2, F.Size, 0};
  }
  int Calls = 0;

 private:
  int* FAlive;
};

struct Holder {
  IRptCanvas* Canvas = nullptr;
  void Draw() {
    Canvas->BeginPage(595, 842);
    Canvas->FillRect({0, 0, 10, 10}, TAlphaColors::Black);
    Canvas->EndPage();
  }
};

TEST(RptCanvas, ElementFontCarriesTheTextDirection) {
  TReportElement el;
  el.FontName = "DejaVu Sans";
  el.FontSize = 9;
  el.FontItalic = true;
  const std::pair<TRptTextDirection, TTextDirection> cases[] = {
      {rtdAuto, TTextDirection::Auto}, {rtdLtr, TTextDirection::Ltr}, {rtdRtl, TTextDirection::Rtl}};
  for (const auto& [given, expected] : cases) {
    el.TextDirection = given;
    const TRptFont f = ElementFont(el);
    EXPECT_EQ(f.Direction, expected);
    EXPECT_EQ(f.Name, "DejaVu Sans");
    EXPECT_EQ(f.Size, 9.0f);
    EXPECT_TRUE(f.Italic);
  }
}

TEST(RptCanvas, HoldersDoNotKeepOrEndTheCanvas) {
  int alive = 0;
  {
    CountingCanvas canvas(&alive);
    {
      Holder a{&canvas}, b{&canvas};
      a.Draw();
      b.Draw();
    }  // both holders gone
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(canvas.Calls, 6);
    EXPECT_EQ(static_cast<IRptCanvas&>(canvas).MeasureText("abcd", RptFont("Arial", 10, false, false)).cx, 20.0f);
  }
  EXPECT_EQ(alive, 0);  // only the owner's scope ended it
}

}  // namespace
}  // namespace korvel
