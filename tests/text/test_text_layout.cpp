// The text layout: bidi on the whole paragraph and order per line, line breaks by
// the Unicode rules (compared with Pango for Thai and Chinese), soft hyphens,
// overlong words, tabs, and marks set by the shaper.

#include <gtest/gtest.h>
#include <hb.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "rtl/Utf8.h"
#include "support/TestSupport.h"
#include "text/uTextLayout.h"

namespace korvel {
namespace {

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kThai = "/usr/share/fonts/truetype/noto/NotoSansThai-Regular.ttf";
const std::string kChinese = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// A face read straight from a font file with HarfBuzz.
class TFileFace : public ITextFace {
 public:
  explicit TFileFace(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    FData.assign(std::istreambuf_iterator<char>(in), {});
    FBlob = hb_blob_create(FData.data(), static_cast<unsigned>(FData.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    FFace = hb_face_create(FBlob, 0);
    FFont = hb_font_create(FFace);
    FUpem = static_cast<int>(hb_face_get_upem(FFace));
    hb_font_set_scale(FFont, FUpem, FUpem);
  }
  ~TFileFace() override {
    hb_font_destroy(FFont);
    hb_face_destroy(FFace);
    hb_blob_destroy(FBlob);
  }
  bool Ok() const { return !FData.empty(); }
  int GlyphOf(char32_t C) override {
    hb_codepoint_t g = 0;
    return hb_font_get_nominal_glyph(FFont, C, &g) ? static_cast<int>(g) : 0;
  }
  int Advance1000(int Gid) override {
    return static_cast<int>(std::lround(hb_font_get_glyph_h_advance(FFont, static_cast<hb_codepoint_t>(Gid)) * 1000.0 / FUpem));
  }
  std::string_view FontData() const override { return FData; }

 private:
  std::string FData;
  hb_blob_t* FBlob;
  hb_face_t* FFace;
  hb_font_t* FFont;
  int FUpem = 1000;
};

TTextBlockStyle Style(ITextFace& Face, float Width, TTextDirection Dir = TTextDirection::Auto) {
  TTextBlockStyle s;
  s.Face = &Face;
  s.Size = 10;
  s.Direction = Dir;
  s.Wrap = Width > 0;
  s.Width = Width;
  return s;
}

// The characters of a line from left to right as drawn (a cluster by its
// characters, right-to-left clusters reversed); plain lines are their text.
std::u32string Visual(const TLayoutLine& Line) {
  if (!Line.Shaped) return Utf8ToUtf32(Line.Text);
  std::u32string out;
  for (const TGlyphRun& run : Line.Runs)
    for (std::size_t i = 0; i < run.Glyphs.size(); ++i) {
      const TLayoutGlyph& g = run.Glyphs[i];
      if (i > 0 && run.Glyphs[i - 1].Cluster == g.Cluster) continue;
      std::u32string t = g.Text;
      if (g.Rtl) std::reverse(t.begin(), t.end());
      out += t;
    }
  return out;
}

std::string VisualUtf8(const TLayoutLine& Line) { return Utf32ToUtf8(Visual(Line)); }

// Only the characters of Keep, in the order they appear.
std::string Only(const std::string& S, const std::u32string& Keep) {
  std::u32string out;
  for (char32_t c : Utf8ToUtf32(S))
    if (Keep.find(c) != std::u32string::npos) out += c;
  return Utf32ToUtf8(out);
}

class TextLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Sans.Ok()) GTEST_SKIP() << kDejaVu << " missing";
  }
  TFileFace Sans{kDejaVu};
  TTextLayouter Layouter;
};

// An Arabic paragraph with a number: the number's digits are ordered by the whole
// paragraph, also on a line that the number starts; an override runs on across a
// line break.
TEST_F(TextLayout, BidiLevelsComeFromTheParagraphAndEachLineIsReordered) {
  const std::string invoice = "الفاتورة رقم 2024-117";
  const std::vector<TLayoutLine> wide = Layouter.Layout(invoice, Style(Sans, 0));
  ASSERT_EQ(wide.size(), 1u);
  EXPECT_TRUE(wide[0].Rtl);
  EXPECT_EQ(Only(VisualUtf8(wide[0]), U"0123456789-"), "117-2024");
  bool numberStartsLine2 = false;
  for (float w = 40; w < 200 && !numberStartsLine2; w += 2) {
    const std::vector<TLayoutLine> lines = Layouter.Layout(invoice, Style(Sans, w));
    if (lines.size() != 2 || lines[1].Text != "2024-117") continue;
    numberStartsLine2 = true;
    EXPECT_EQ(VisualUtf8(lines[1]), "117-2024") << "width " << w;
  }
  EXPECT_TRUE(numberStartsLine2);

  const std::vector<TLayoutLine> over = Layouter.Layout("\u202Eabc def\u202C", Style(Sans, 30));
  ASSERT_EQ(over.size(), 2u);
  EXPECT_EQ(VisualUtf8(over[0]), "cba");
  EXPECT_EQ(VisualUtf8(over[1]), "fed");
}

// A tab advances like a space but still separates bidi segments: in a right-to-left
// paragraph the two Latin words keep their places either side of it.
TEST_F(TextLayout, TabSeparatesSegments) {
  const std::vector<TLayoutLine> tab = Layouter.Layout("abc\tdef", Style(Sans, 0, TTextDirection::Rtl));
  const std::vector<TLayoutLine> space = Layouter.Layout("abc def", Style(Sans, 0, TTextDirection::Rtl));
  ASSERT_EQ(tab.size(), 1u);
  EXPECT_EQ(VisualUtf8(tab[0]), "def abc");
  EXPECT_EQ(VisualUtf8(space[0]), "abc def");
  EXPECT_EQ(tab[0].Advance1000, space[0].Advance1000);
}

TEST_F(TextLayout, BreaksSoftHyphensAndOverlongWords) {
  struct TCase {
    std::string Text;
    float Width;
    std::vector<std::string> Lines;
  };
  // At 10 pt in DejaVu Sans "Donaudampfschiff" is 91.6 pt wide, "Donaudampf-" 68.3,
  // "dampfschiff" 59.0, "Donau-" 36.2; "123456" 38.2 and "1234567" 44.5.
  const std::vector<TCase> cases = {
      {"Donau\u00ADdampf\u00ADschiff", 100, {"Donaudampfschiff"}},
      {"Donau\u00ADdampf\u00ADschiff", 70, {"Donaudampf-", "schiff"}},
      {"Donau\u00ADdampf\u00ADschiff", 62, {"Donau-", "dampfschiff"}},
      {"Donau\u00ADdampf\u00ADschiff", 40, {"Donau-", "dampf-", "schiff"}},
      // A path breaks after its slashes; a number is cut where it must be.
      {"see https://example.org/reports/2024/invoices", 90, {"see https://", "example.org/", "reports/2024/", "invoices"}},
      {"12345678901234567890", 40, {"123456", "789012", "345678", "90"}},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> got;
    for (const TLayoutLine& l : Layouter.Layout(c.Text, Style(Sans, c.Width))) {
      got.push_back(l.Text);
      EXPECT_LE(l.Advance1000 / 100.0, c.Width + 1e-6) << c.Text << ": " << l.Text;
    }
    EXPECT_EQ(got, c.Lines) << c.Text << " in " << c.Width;
  }
  // Letters with combining marks are cut only between letters.
  std::string marks;
  for (int i = 0; i < 8; ++i) marks += "E\u0301";
  for (const TLayoutLine& l : Layouter.Layout(marks, Style(Sans, 20))) {
    ASSERT_FALSE(l.Text.empty());
    EXPECT_EQ(l.Text.rfind("E", 0), 0u) << l.Text;
    EXPECT_EQ(l.Text.size() % 3, 0u) << l.Text;
  }
}

// A capital with a combining accent goes through the shaper, which sets the accent
// on the letter: the cluster is as wide as the precomposed letter, not letter plus
// accent.
TEST_F(TextLayout, CombiningMarksArePlacedByTheShaper) {
  const std::vector<TLayoutLine> lines = Layouter.Layout("E\u0301I\u0308", Style(Sans, 0));
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_TRUE(lines[0].Shaped);
  const int expected = Sans.Advance1000(Sans.GlyphOf(U'\u00C9')) + Sans.Advance1000(Sans.GlyphOf(U'\u00CF'));
  EXPECT_EQ(lines[0].Advance1000, expected);
  EXPECT_EQ(Visual(lines[0]), U"E\u0301I\u0308");
}

// Thai (dictionary breaks) and Chinese wrap into the lines Pango gives at three
// widths. Pango's serialized layout names each line's first byte and length.
TEST(TextLayoutPango, ThaiAndChineseWrapAsPangoWrapsThem) {
  if (!test::HaveProgram("pango-view")) GTEST_SKIP() << "pango-view missing";
  struct TScript {
    std::string Font, Family, Text;
  };
  const std::vector<TScript> scripts = {
      {kThai, "Noto Sans Thai",
       "ภาษาไทยเป็นภาษาที่ไม่มีการเว้นวรรคระหว่างคำ ทำให้การตัดบรรทัดต้องใช้พจนานุกรมช่วยหาขอบเขตของคำ"},
      {kChinese, "WenQuanYi Micro Hei",
       "中文的句子里没有空格，所以每个汉字之间都可以换行，但是句号和逗号不能出现在行首。这是第二句话。"},
  };
  test::TempDir dir;
  for (const TScript& s : scripts) {
    TFileFace face(s.Font);
    if (!face.Ok()) GTEST_SKIP() << s.Font << " missing";
    TTextLayouter layouter;
    for (const int width : {124, 180, 250}) {
      const std::string json = dir.File("layout.json");
      const test::ProcessResult r = test::RunProcess(
          {"pango-view", "-q", "--font=" + s.Family + " 12", "--width=" + std::to_string(width), "--wrap=word",
           "--hinting=none", "--hint-metrics=off", "--serialize-to=" + json, "-o", dir.File("out.png"),
           "--text=" + s.Text});
      ASSERT_EQ(r.ExitCode, 0) << r.Err;
      std::ifstream in(json);
      const nlohmann::json layout = nlohmann::json::parse(in);
      std::vector<std::string> pango;
      for (const auto& line : layout["output"]["lines"]) {
        std::string t = s.Text.substr(line["start-index"].get<std::size_t>(), line["length"].get<std::size_t>());
        while (!t.empty() && t.back() == ' ') t.pop_back();
        pango.push_back(t);
      }
      TTextBlockStyle style = Style(face, static_cast<float>(width));
      style.Size = 12;
      std::vector<std::string> ours;
      for (const TLayoutLine& l : layouter.Layout(s.Text, style)) ours.push_back(l.Text);
      EXPECT_EQ(ours, pango) << s.Family << " at " << width << " pt";
      EXPECT_GT(ours.size(), 1u);
    }
  }
}

}  // namespace
}  // namespace korvel
