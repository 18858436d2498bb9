// Rich-text line layout: where lines break, which pieces each line holds, and where
// the pieces and lines stand.

#include <gtest/gtest.h>

#include <random>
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

// Characters of S, a combining accent (U+0301) counting with the letter before it.
std::size_t CharCount(const std::string& S) {
  std::size_t n = 0;
  for (char32_t c : Utf8ToUtf32(S))
    if (c != 0x301) ++n;
  return n;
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
      // Break opportunities without spaces: between Chinese characters (never before
      // the full stop), after a hyphen, also where a run boundary falls there.
      {"between ideographs", {MakeRun("\u4E2D\u6587\u3002\u4E2D"), MakeRun("\u6587\u4E2D", true)}, 3,
       {"\u4E2D\u6587\u3002", "\u4E2D|\u6587\u4E2D"}},
      {"after a hyphen", {MakeRun("long-"), MakeRun("winded", true)}, 8, {"long-", "winded"}},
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

// Without spaces: what must reach the page of a text.
std::string Ink(const std::string& S) {
  std::string out;
  for (char c : S)
    if (c != ' ') out += c;
  return out;
}

TEST(RichTextLayout, RandomTextsLoseNoCharacterAndStayInsideTheBox) {
  // Words of 1 to 14 characters (some with a combining accent), 1 to 3 spaces apart,
  // cut into runs of mixed sizes at random places (inside words too), some runs
  // starting paragraphs; laid out at widths of 1 to 40 ten-point characters.
  std::mt19937 rng(20261215);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const std::vector<std::string> letters = {"a", "m", "W", "\xC3\xA7", "e\xCC\x81", "."};
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> chars;  // the text, character by character
    const int words = pick(1, 25);
    for (int w = 0; w < words; ++w) {
      for (int k = pick(1, 14); k > 0; --k) chars.push_back(letters[static_cast<std::size_t>(pick(0, 5))]);
      for (int k = pick(1, 3); k > 0; --k) chars.push_back(" ");
    }
    std::vector<TRTFRun> runs;
    std::string all;
    for (std::size_t i = 0; i < chars.size();) {
      const std::size_t n = std::min(chars.size() - i, static_cast<std::size_t>(pick(1, 12)));
      std::string text;
      for (std::size_t k = 0; k < n; ++k) text += chars[i + k];
      runs.push_back(MakeRun(text, pick(0, 1) == 1, pick(0, 9) == 0, pick(0, 3) == 0 ? 16.0f : 10.0f));
      all += text;
      i += n;
    }
    const float width = BoxFor(pick(1, 40));
    const TRichTextLayout layout = LayoutRichText(runs, width, Measure);
    std::string set;
    float lastTop = -1;
    for (const TRichTextLine& line : layout.Lines) {
      EXPECT_GT(line.Top, lastTop);
      lastTop = line.Top;
      float x = kRichTextPadding;
      for (const TRichTextPiece& p : line.Pieces) {
        ASSERT_FALSE(p.Text.empty());
        EXPECT_FLOAT_EQ(p.X, x) << "pieces follow each other without gaps";
        x += p.Width;
        set += p.Text;
      }
      // Past the right padding only a line of one character wider than the line.
      if (x > width - kRichTextPadding + 0.001f) {
        ASSERT_EQ(line.Pieces.size(), 1u);
        EXPECT_EQ(CharCount(line.Pieces[0].Text), 1u) << line.Pieces[0].Text;
      }
    }
    ASSERT_EQ(Ink(set), Ink(all)) << "round " << round;
  }
}

}  // namespace
}  // namespace korvel
