// Labels in scripts that need shaping and reordering: the glyphs TPDFDrawing sets are
// those a shaper gives for the label's font file, in visual order, and the page's
// text layer reads back the label's characters.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "RecordingPageCanvas.h"
#include "android/PDFDrawing.h"
#include "rtl/Utf8.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

using test::TRecordingPageCanvas;

// Glyph indexes hb-shape gives for Text in the font file, left to right.
std::vector<unsigned> ShapedByHarfBuzz(const std::string& File, const std::string& Text) {
  const std::string out =
      test::RunProcess({"hb-shape", "--no-glyph-names", "--no-positions", "--no-clusters", File, Text}).Out;
  std::vector<unsigned> gids;
  std::string digits;
  for (char c : out) {
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (!digits.empty()) {
      gids.push_back(static_cast<unsigned>(std::stoul(digits)));
      digits.clear();
    }
  }
  return gids;
}

const std::string& FileOf(const std::string& Font) { return CreateTypeface(Font, "Normal")->FileName(); }

TEST(PDFDrawingShaping, ComplexScriptLabelsSetTheShapersGlyphsInVisualOrder) {
  if (!test::HaveProgram("hb-shape")) GTEST_SKIP() << "hb-shape is needed";
  const struct {
    const char* Font;
    std::string Text;
  } cases[] = {
      {"DejaVu Sans", "العملاء"},  // joining forms and the lam-alef ligature, right to left
      {"DejaVu Sans", "שלום"},     // Hebrew, right to left
      {"Noto Sans Devanagari", "दुनिया"},  // a vowel sign set before its consonant
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    const std::string& file = FileOf(c.Font);
    if (file.find(c.Font[0] == 'N' ? "Devanagari" : "DejaVu") == std::string::npos)
      GTEST_SKIP() << c.Font << " is not installed";
    TRecordingPageCanvas canvas;
    TPDFDrawing().DrawLabelToPDF(&canvas, c.Text, 10, 20, 300, 20, 12, 0xFF000000, 0, c.Font, "Normal", haLeft,
                                 vaTop, false);
    ASSERT_EQ(canvas.Of("Glyphs").size(), 1u);
    EXPECT_TRUE(canvas.Of("Text").empty());
    const TGlyphText g = canvas.Of("Glyphs")[0].Glyphs;
    std::vector<unsigned> drawn;
    for (const TPositionedGlyph& p : g.Glyphs) drawn.push_back(p.Index);
    EXPECT_EQ(drawn, ShapedByHarfBuzz(file, c.Text));
    // Glyphs start at the box's left edge and advance to the right; the clusters carry
    // every character of the label.
    EXPECT_FLOAT_EQ(g.Glyphs.front().X, 10);
    for (std::size_t i = 1; i < g.Glyphs.size(); ++i) EXPECT_GE(g.Glyphs[i].X, g.Glyphs[i - 1].X);
    std::string chars = g.Text;
    for (char ch : c.Text) {
      const std::size_t at = chars.find(ch);
      ASSERT_NE(at, std::string::npos);
      chars.erase(at, 1);
    }
    EXPECT_TRUE(chars.empty());
    int bytes = 0, glyphs = 0;
    for (const TGlyphCluster& k : g.Clusters) {
      EXPECT_GT(k.Glyphs, 0);
      bytes += k.Bytes;
      glyphs += k.Glyphs;
    }
    EXPECT_EQ(bytes, static_cast<int>(g.Text.size()));
    EXPECT_EQ(glyphs, static_cast<int>(g.Glyphs.size()));
  }
}

// A wrapped right-to-left paragraph: its first words on the first line, its last on
// the last, each line's runs left to right.
TEST(PDFDrawingShaping, WrappedRightToLeftParagraphKeepsItsWordsOnTheirLines) {
  TRecordingPageCanvas canvas;
  const std::string text = "شكرا لتعاملكم معنا. يرجى سداد الفاتورة رقم 2024 خلال 30 يوما من تاريخها.";
  TPDFDrawing().DrawLabelToPDF(&canvas, text, 285, 4, 250, 70, 10, 0xFF000000, 0, "DejaVu Sans", "Normal", haRight,
                               vaTop, true);
  std::map<float, std::vector<test::TPageCall>> lines;  // runs by baseline
  for (const test::TPageCall& c : canvas.Of("Glyphs")) lines[c.B].push_back(c);
  ASSERT_GE(lines.size(), 2u);
  // A run's text goes cluster by cluster as drawn: a right-to-left word reversed.
  auto holds = [](const std::vector<test::TPageCall>& Runs, const std::string& Word) {
    std::u32string w = Utf8ToUtf32(Word);
    std::reverse(w.begin(), w.end());
    for (const test::TPageCall& r : Runs)
      if (r.Text.find(Utf32ToUtf8(w)) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(holds(lines.begin()->second, "شكرا"));
  EXPECT_TRUE(holds(lines.rbegin()->second, "تاريخها"));
  for (const auto& [baseline, runs] : lines)
    for (std::size_t i = 1; i < runs.size(); ++i) EXPECT_GT(runs[i].A, runs[i - 1].A);
}

}  // namespace
}  // namespace korvel
