// What the text layer says each drawn glyph stands for: the first unmarked use of a
// glyph fixes its ToUnicode entry, .notdef never gets one, and every use that stands
// for other characters is written inside an /ActualText span.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "PdfFontTestSupport.h"
#include "pdf/uPdfGlyphRunWriter.h"

namespace korvel {
namespace {

using namespace fonttest;

// korvel-test.ttf: glyph 2 is A, 3 is B, 4 the acute accent; Z is missing.
TEST(PdfGlyphRun, FirstUnmarkedUseFixesTheEntryAndNotdefHasNone) {
  if (!HavePdfTools()) GTEST_SKIP() << "PDF tools missing";
  auto f = TPDFFont::LoadFromFile(Fixture("korvel-test.ttf"), "", false, false);
  bool exact = false;
  f->UseGlyph(3, U"xy", true, &exact);  // inside a marked cluster: fills B's entry for now
  std::vector<TPdfGlyphMark> marks;
  double adv = 0;
  EXPECT_EQ(f->EncodeText("AZB", adv, &marks), "000200000003");
  ASSERT_EQ(marks.size(), 1u);  // only .notdef: B's unmarked use takes its entry over
  EXPECT_EQ(marks[0].Index, 1u);
  EXPECT_EQ(marks[0].Text, U"Z");
  f->UseGlyph(2, U"B", false, &exact);
  EXPECT_FALSE(exact);  // A's glyph standing for B elsewhere keeps A
  f->UseGlyph(2, U"A", false, &exact);
  EXPECT_TRUE(exact);
  f->UseGlyph(3, U"q", true, &exact);  // a marked use changes no settled entry
  marks.clear();
  f->EncodeText("BA", adv, &marks);
  EXPECT_TRUE(marks.empty());

  test::TempDir dir;
  const std::string pdf = WriteFontDocument(*f, dir.File("first.pdf"), "AB");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(pdf, m, std::regex("/ToUnicode (\\d+) 0 R")));
  const std::string cmap = StreamData(dir.File("first.pdf"), std::stoi(m[1]));
  EXPECT_NE(cmap.find("2 beginbfchar\n<0002> <0041>\n<0003> <0042>\nendbfchar\n"), std::string::npos) << cmap;
  // .notdef is still drawn with its own width.
  EXPECT_NE(pdf.find("/W [0 ["), std::string::npos);
}

TEST(PdfGlyphRun, UsesStandingForOtherCharactersAreMarked) {
  auto f = TPDFFont::LoadFromFile(Fixture("korvel-test.ttf"), "", false, false);
  const auto glyph = [&](int gid, std::u32string text, std::size_t cluster, bool oneToOne, int rise = 0) {
    TShapedGlyph g;
    g.Gid = gid;
    g.Advance1000 = rise == 0 ? f->GidWidth1000(gid) : 0;
    g.XOffset1000 = rise == 0 ? 0 : -350;
    g.YOffset1000 = rise;
    g.Text = g.Unicode = std::move(text);
    g.Cluster = cluster;
    g.OneToOne = oneToOne;
    return g;
  };
  std::vector<TShapedGlyph> run = {
      glyph(2, U"A", 0, true),
      glyph(2, U"B", 1, true),             // A's glyph drawn for B
      glyph(0, U"\U0001F600", 2, true),    // a character the font lacks
      glyph(2, U"A\u0301", 3, false),      // A with a raised accent: one cluster
      glyph(4, U"", 3, false, 300),
  };
  std::string out;
  AppendGlyphRun(out, *f, run, 10);
  EXPECT_EQ(out,
            "[<0002>] TJ\n"
            "/Span << /ActualText <FEFF0042> >> BDC\n[<0002>] TJ\nEMC\n"
            "/Span << /ActualText <FEFFD83DDE00> >> BDC\n[<0000>] TJ\nEMC\n"
            "/Span << /ActualText <FEFF00410301> >> BDC\n[<0002>] TJ\nEMC\n"
            "/Span << /ActualText <FEFF> >> BDC\n3 Ts\n[350 <0004>] TJ\nEMC\n0 Ts\n");

  // Glyph by glyph, marked glyphs next to each other share a span.
  out.clear();
  AppendHexRun(out, "0002000000000003", {{1, U"x"}, {2, U"y"}});
  EXPECT_EQ(out, "<0002> Tj\n/Span << /ActualText <FEFF00780079> >> BDC\n<00000000> Tj\nEMC\n<0003> Tj\n");
}

}  // namespace
}  // namespace korvel
