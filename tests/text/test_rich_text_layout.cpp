// Rich-text line layout: where lines break, which pieces each line holds, and where
// the pieces and lines stand.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/Utf8.h"
#include "text/uRichTextLayout.h"

namespace korvel {
namespace {

// Every character (code point) is Size / 2 wide; ascent 0.8, descent 0.2 of the size.
TRptTextMetrics Measure(const std::string& S, const TRptFont& F) {
  return {static_cast<float>(Utf8ToUtf32(S).size()) * F.Size / 2, 0.8f * F.Size, 0.2f * F.Size};
}

TRTFRun MakeRun(const std::string& Text, bool Bold = false, bool NewPara = false, float Size = 10) {
  TRTFRun r;
  r.Text = Text;
  r.FontName = "Serif";
  r.FontSize = Size;
  r.Bold = Bold;
  r.Color = Bold ? 0xFFCC0000 : 0xFF000000;
  r.NewPara = NewPara;
  return r;
}

// A box whose lines hold exactly N characters of 10-point text (2 points of padding
// on each side).
float BoxFor(int N) { return 5.0f * static_cast<float>(N) + 4; }

// Each line as its pieces joined by "|".
std::vector<std::string> Lines(const TRichTextLayout& L) {
  std::vector<std::string> out;
  for (const TRichTextLine& line : L.Lines) {
    std::string s;
    for (const TRichTextPiece& p : line.Pieces) s += (s.empty() ? "" : "|") + p.Text;
    out.push_back(s);
  }
  return out;
}

TEST(RichTextLayout, BreaksLinesAtWordBoundaries) {
  struct Case {
    const char* Name;
    std::vector<TRTFRun> Runs;
    int Chars;  // characters a line holds
    std::vector<std::string> Expected;
  };
  const std::vector<Case> cases = {
      {"inside a run; the space before the break is not set",
       {MakeRun("aaa bbb ccc dd")}, 7, {"aaa bbb", "ccc dd"}},
      {"a line may hold pieces of several runs; spaces on both sides of a run are kept",
       {MakeRun("shown to "), MakeRun("ACME Ltd.", true), MakeRun(" before it")}, 40, {"shown to |ACME Ltd.| before it"}},
      {"across runs: a run is split where the line is full",
       {MakeRun("shown to "), MakeRun("ACME Trading Ltd.", true), MakeRun(" before")}, 20,
       {"shown to |ACME", "Trading Ltd.| before"}},
      {"at a run boundary after a space", {MakeRun("one two "), MakeRun("three", true)}, 8, {"one two", "three"}},
      {"at a run boundary without a space the word stays whole",
       {MakeRun("We have "), MakeRun("shipped", true), MakeRun(". Soon")}, 14, {"We have", "shipped|. Soon"}},
      {"spaces at the start of a paragraph are kept", {MakeRun("  indented text")}, 11, {"  indented", "text"}},
      {"a word longer than the line is broken between characters",
       {MakeRun("ab abcdefghij")}, 4, {"ab", "abcd", "efgh", "ij"}},
      {"a long word broken across a run boundary",
       {MakeRun("abc"), MakeRun("defgh", true)}, 4, {"abc|d", "efgh"}},
      {"never before a combining mark", {MakeRun("e\xCC\x81" "e\xCC\x81" "e\xCC\x81")}, 1,
       {"e\xCC\x81", "e\xCC\x81", "e\xCC\x81"}},
      {"a paragraph mark starts a new line", {MakeRun("first"), MakeRun("second", false, true)}, 40, {"first", "second"}},
      {"line breaks inside a run; an empty paragraph is an empty line", {MakeRun("a\r\n\r\nb\tc\x01")}, 40,
       {"a", "", "b c"}},
  };
  for (const Case& c : cases) {
    const TRichTextLayout layout = LayoutRichText(c.Runs, BoxFor(c.Chars), Measure);
    EXPECT_EQ(Lines(layout), c.Expected) << c.Name;
    // Nothing set past the right padding (a single character wider than a line stands
    // alone on it).
    if (c.Chars > 1) {
      for (const TRichTextLine& line : layout.Lines)
        for (const TRichTextPiece& p : line.Pieces)
          EXPECT_LE(p.X + p.Width, BoxFor(c.Chars) - 2 + 0.001f) << c.Name << ": " << p.Text;
    }
  }
}

TEST(RichTextLayout, PiecesKeepTheirRunsLookAndStandWhereTheTextBeforeThemEnds) {
  const TRichTextLayout layout =
      LayoutRichText({MakeRun("shown to "), MakeRun("ACME Trading Ltd.", true), MakeRun(" before")}, BoxFor(20), Measure);
  ASSERT_EQ(layout.Lines.size(), 2u);
  const auto& first = layout.Lines[0].Pieces;
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0], (TRichTextPiece{"shown to ", {"Serif", 10, false, false}, 0xFF000000, 2, 45}));
  EXPECT_EQ(first[1], (TRichTextPiece{"ACME", {"Serif", 10, true, false}, 0xFFCC0000, 47, 20}));
  const auto& second = layout.Lines[1].Pieces;
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0], (TRichTextPiece{"Trading Ltd.", {"Serif", 10, true, false}, 0xFFCC0000, 2, 60}));
  EXPECT_EQ(second[1], (TRichTextPiece{" before", {"Serif", 10, false, false}, 0xFF000000, 62, 35}));
}

TEST(RichTextLayout, LineHeightsAndBaselines) {
  // 10-point lines are 13 high (1.3 x the size), 2 points apart, from 2 points below
  // the top; a 20-point piece makes its line 26 high, and every piece of the line
  // shares the baseline of the largest ascent.
  const TRichTextLayout layout = LayoutRichText(
      {MakeRun("one"), MakeRun("small ", false, true), MakeRun("BIG", true, false, 20), MakeRun("three", false, true)}, 200,
      Measure);
  ASSERT_EQ(Lines(layout), (std::vector<std::string>{"one", "small |BIG", "three"}));
  const auto& l = layout.Lines;
  EXPECT_FLOAT_EQ(l[0].Top, 2);
  EXPECT_FLOAT_EQ(l[0].Height, 13);
  EXPECT_FLOAT_EQ(l[0].Baseline, 2 + 8);
  EXPECT_FLOAT_EQ(l[1].Top, 17);
  EXPECT_FLOAT_EQ(l[1].Height, 26);
  EXPECT_FLOAT_EQ(l[1].Baseline, 17 + 16);
  EXPECT_FLOAT_EQ(l[1].Pieces[1].X, 2 + 30);
  EXPECT_FLOAT_EQ(l[2].Top, 17 + 26 + 2);
  EXPECT_FLOAT_EQ(layout.Height, 45 + 13 + 2);

  // A font whose ascent and descent pass 1.3 x its size sets the line height; an empty
  // line takes the metrics of its run's font.
  const auto tall = [](const std::string& S, const TRptFont& F) {
    return TRptTextMetrics{static_cast<float>(S.size()) * F.Size / 2, 1.2f * F.Size, 0.5f * F.Size};
  };
  const TRichTextLayout t = LayoutRichText({MakeRun("a\n\nb")}, 100, tall);
  ASSERT_EQ(t.Lines.size(), 3u);
  for (const TRichTextLine& line : t.Lines) EXPECT_FLOAT_EQ(line.Height, 17);
  EXPECT_FLOAT_EQ(t.Lines[1].Top, 2 + 17 + 2);

  EXPECT_TRUE(LayoutRichText({}, 100, Measure).Lines.empty());
  EXPECT_FLOAT_EQ(LayoutRichText({}, 100, Measure).Height, 0);
}

}  // namespace
}  // namespace korvel
