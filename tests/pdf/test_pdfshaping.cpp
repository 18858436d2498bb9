// Text in scripts that need shaping (Arabic, Hebrew, Devanagari, mixed directions)
// through the PDF report canvas: the glyphs drawn are the ones HarfBuzz's own tool
// picks from the same font, copy and search give the logical text, measuring and
// wrapping use the shaped advances, and text that needs no shaping keeps its bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "text/uShaper.h"
#include "pdf/uPdfRptCanvas.h"
#include "text/uRptTextLines.h"
#include "rtl/Utf8.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kNotoDir = "/usr/share/fonts/truetype/noto/";

// A canvas whose font names are the font files themselves.
struct PathFontCanvas : TPdfRptCanvas {
  PathFontCanvas() {
    FontManager().SetResolver([](const std::string& name, bool, bool) { return name; });
  }
};

struct TScriptCase {
  const char* Name;
  std::string Text;
  std::string Font;
};

const std::vector<TScriptCase>& ScriptCases() {
  static const std::vector<TScriptCase> cases = {
      {"ArabicDejaVu", "مرحبا بالعالم", kDejaVu},
      {"ArabicNoto", "مرحبا بالعالم", kNotoDir + "NotoSansArabic-Regular.ttf"},
      {"HebrewDejaVu", "שלום עולם", kDejaVu},
      {"HebrewNoto", "שלום עולם", kNotoDir + "NotoSansHebrew-Regular.ttf"},
      {"DevanagariNoto", "नमस्ते दुनिया", kNotoDir + "NotoSansDevanagari-Regular.ttf"},
  };
  return cases;
}

bool HaveFonts() {
  for (const TScriptCase& c : ScriptCases())
    if (!std::ifstream(c.Font)) return false;
  return true;
}

// Character codes of the glyphs in the content's TJ arrays, in drawing order.
std::vector<int> DrawnGlyphs(const std::string& content) {
  std::vector<int> gids;
  static const std::regex array(R"(\[([^\]]*)\] TJ)");
  static const std::regex hex("<([0-9A-F]+)>");
  for (auto a = std::sregex_iterator(content.begin(), content.end(), array); a != std::sregex_iterator(); ++a) {
    const std::string body = (*a)[1];
    for (auto h = std::sregex_iterator(body.begin(), body.end(), hex); h != std::sregex_iterator(); ++h) {
      const std::string digits = (*h)[1];
      for (std::size_t i = 0; i + 4 <= digits.size(); i += 4) gids.push_back(std::stoi(digits.substr(i, 4), nullptr, 16));
    }
  }
  return gids;
}

// Glyph indices hb-shape gives for the text in the font, in drawing order.
std::vector<int> HbShapeGlyphs(const std::string& font, const std::string& text) {
  const test::ProcessResult r = test::RunProcess(
      {"hb-shape", "--no-glyph-names", "--no-positions", "--no-clusters", font, text});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  std::vector<int> gids;
  static const std::regex num("[0-9]+");
  for (auto m = std::sregex_iterator(r.Out.begin(), r.Out.end(), num); m != std::sregex_iterator(); ++m)
    gids.push_back(std::stoi((*m)[0]));
  return gids;
}

// The words of a line. The bidi embedding controls that pdftotext puts around runs
// separate words too (it moves the gap between two runs inside one of them).
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (char32_t c : Utf8ToUtf32(line)) {
    if (c == U' ' || c == U'\f' || (c >= 0x202A && c <= 0x202E)) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += Utf32ToUtf8(std::u32string(1, c));
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// Height of one line of the font at the size, as the canvas measures it.
float canvasLineHeight(const std::string& font, float size) {
  PathFontCanvas canvas;
  return canvas.MeasureText("x", RptFont(font, size, false, false)).Height();
}

// Width in points of the text as hb-shape sets it in the font at Size points.
double HbShapeWidth(const std::string& font, int unitsPerEm, const std::string& text, float size) {
  const test::ProcessResult r = test::RunProcess({"hb-shape", "--no-glyph-names", "--no-clusters", font, text});
  long units = 0;
  static const std::regex advance(R"(\+(-?[0-9]+))");
  for (auto m = std::sregex_iterator(r.Out.begin(), r.Out.end(), advance); m != std::sregex_iterator(); ++m)
    units += std::stol((*m)[1]);
  return static_cast<double>(units) * size / unitsPerEm;
}

std::string PdfText(const std::string& path) {
  const test::ProcessResult r = test::RunProcess({"pdftotext", "-enc", "UTF-8", path, "-"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  return r.Out;
}

TEST(PdfShaping, WhichTextNeedsShaping) {
  for (const TScriptCase& c : ScriptCases()) EXPECT_TRUE(NeedsShaping(c.Text)) << c.Name;
  EXPECT_TRUE(NeedsShaping("Total \u200F12"));  // a bidi mark alone asks for reordering
  EXPECT_TRUE(NeedsShaping("ไทย"));
  for (const char* plain : {"", "Invoice 2024", "Işık Ğüneş Çağ", "Ελληνικά", "Кириллица", "Ünïcödé – “quoted” €"})
    EXPECT_FALSE(NeedsShaping(plain)) << plain;
  EXPECT_TRUE(ParagraphIsRtl("123 مرحبا ACME"));
  EXPECT_FALSE(ParagraphIsRtl("ACME مرحبا"));
  EXPECT_FALSE(ParagraphIsRtl("123"));
}

// A font's direction sets every paragraph's direction: Latin with a closing "!" in a
// right-to-left paragraph draws the "!" first, left of the words; left to right and
// automatic keep the text as it is.
TEST(PdfShaping, GivenDirectionOrdersTheParagraph) {
  if (!HaveFonts()) GTEST_SKIP() << "fonts missing";
  const std::string text = "ACME 2024!";
  for (const TTextDirection dir : {TTextDirection::Auto, TTextDirection::Ltr, TTextDirection::Rtl}) {
    PathFontCanvas canvas;
    TRptFont f = RptFont(kDejaVu, 12, false, false);
    f.Direction = dir;
    canvas.BeginPage(595, 842);
    canvas.DrawText(text, TRectF(20, 20, 575, 60), f, rhaLeft, rvaTop, false, 0xFF000000);
    std::string res;
    int obj = 0;
    TPDFFont& font = canvas.FontManager().GetFont(kDejaVu, false, false, res, obj);
    std::string visual = dir == TTextDirection::Rtl ? "!ACME 2024" : text;
    std::vector<int> expected;
    for (char c : visual) expected.push_back(font.GidOf(c));
    const std::vector<int> drawn = DrawnGlyphs(canvas.Content());
    if (dir == TTextDirection::Rtl) {
      EXPECT_EQ(drawn, expected) << canvas.Content();
    } else {
      // Plain text keeps its glyph-by-glyph form.
      EXPECT_TRUE(drawn.empty()) << canvas.Content();
      EXPECT_NE(canvas.Content().find("> Tj"), std::string::npos);
    }
  }
}

// The glyphs drawn for a label are exactly HarfBuzz's choice for the same font (the
// Arabic letters take their joined forms, Devanagari reorders and combines), and the
// label measures as wide as HarfBuzz sets it.
TEST(PdfShaping, DrawnGlyphsMatchHbShape) {
  if (!HaveFonts() || !test::HaveProgram("hb-shape")) GTEST_SKIP() << "fonts or hb-shape missing";
  for (const TScriptCase& c : ScriptCases()) {
    PathFontCanvas canvas;
    canvas.BeginPage(595, 842);
    canvas.DrawText(c.Text, TRectF(20, 20, 575, 60), RptFont(c.Font, 14, false, false), rhaLeft, rvaTop, false,
                    0xFF000000);
    const std::vector<int> drawn = DrawnGlyphs(canvas.Content());
    EXPECT_EQ(drawn, HbShapeGlyphs(c.Font, c.Text)) << c.Name << "\n" << canvas.Content();
    // One glyph per character in logical order would be the unshaped result.
    std::string res;
    int obj = 0;
    TPDFFont& font = canvas.FontManager().GetFont(c.Font, false, false, res, obj);
    std::vector<int> plain;
    for (char32_t cp : Utf8ToUtf32(c.Text)) plain.push_back(font.GidOf(static_cast<int>(cp)));
    EXPECT_NE(drawn, plain) << c.Name;
    // Measured with HarfBuzz's advances (each kept to a thousandth of an em).
    const float measured = canvas.MeasureText(c.Text, RptFont(c.Font, 14, false, false)).Width();
    EXPECT_NEAR(measured, HbShapeWidth(c.Font, font.UnitsPerEm(), c.Text, 14),
                0.0005 * 14 * static_cast<double>(drawn.size()))
        << c.Name;
  }
}

// Copy and search give the logical text of labels, memos (wrapped) and right-aligned
// table cells, and the document stays valid.
TEST(PdfShaping, PdftotextGivesLogicalText) {
  if (!HaveFonts() || !test::HaveProgram("pdftotext") || !test::HaveProgram("qpdf"))
    GTEST_SKIP() << "fonts or poppler tools missing";
  std::vector<TScriptCase> cases = ScriptCases();
  cases.push_back({"MixedArabicNumbersLatin", "فاتورة رقم 2024 لشركة ACME", kDejaVu});
  cases.push_back({"LamAlef", "سلام عليكم (مرحبا)", kDejaVu});
  test::TempDir dir;
  for (const TScriptCase& c : cases) {
    const std::string path = dir.File(std::string(c.Name) + ".pdf");
    {
      PathFontCanvas canvas;
      const TRptFont f = RptFont(c.Font, 12, false, false);
      canvas.BeginPage(595, 842);
      canvas.DrawText(c.Text, TRectF(40, 40, 555, 60), f, rhaLeft, rvaTop, false, 0xFF000000);
      // A memo three quarters as wide as the text wraps it into two lines.
      const float memoW = canvas.MeasureText(c.Text, f).Width() * 0.75f + 4;
      canvas.DrawText(c.Text, TRectF(40, 100, 40 + memoW, 200), f, rhaLeft, rvaTop, true, 0xFF000000);
      canvas.DrawText(c.Text, TRectF(300, 300, 555, 320), f, rhaRight, rvaCenter, false, 0xFF000000);
      canvas.EndPage();
      canvas.SaveToFile(path);
    }
    const test::ProcessResult check = test::RunProcess({"qpdf", "--check", path});
    EXPECT_EQ(check.ExitCode, 0) << c.Name << check.Out;
    // pdftotext marks the direction of runs with embedding controls and places word
    // gaps itself (it sets no space glyph): the words are compared.
    std::vector<std::vector<std::string>> lines;
    for (const std::string& line : SplitTextLines(PdfText(path))) {
      const std::vector<std::string> words = Words(line);
      if (!words.empty()) lines.push_back(words);
    }
    const std::vector<std::string> all = Words(c.Text);
    ASSERT_EQ(lines.size(), 4u) << c.Name;  // the label, two memo lines, the cell
    EXPECT_EQ(lines[0], all) << c.Name;
    std::vector<std::string> memo = lines[1];
    memo.insert(memo.end(), lines[2].begin(), lines[2].end());
    EXPECT_EQ(memo, all) << c.Name;
    EXPECT_LT(lines[1].size(), all.size()) << c.Name << ": the memo wraps";
    EXPECT_EQ(lines[3], all) << c.Name;
  }
}

// Measuring and wrapping use the shaped advances: a right-aligned Arabic memo keeps
// every word inside its box, each line ends at the right inset, and the measured
// height holds as many lines as are drawn. Word boxes come from pdftotext.
TEST(PdfShaping, WrappedRightAlignedArabicFitsItsBox) {
  if (!HaveFonts() || !test::HaveProgram("pdftotext")) GTEST_SKIP() << "fonts or poppler tools missing";
  test::TempDir dir;
  const std::string path = dir.File("memo.pdf");
  const TRectF box(300, 100, 450, 400);
  std::string text;
  for (int i = 0; i < 5; ++i) text += "مرحبا بالعالم، الفاتورة رقم " + std::to_string(100 + i) + " ";
  float measured = 0;
  for (const std::string& font : {kDejaVu, kNotoDir + "NotoNaskhArabic-Regular.ttf"}) {
    {
      PathFontCanvas canvas;
      const TRptFont f = RptFont(font, 11, false, false);
      canvas.BeginPage(595, 842);
      canvas.DrawText(text, box, f, rhaRight, rvaTop, true, 0xFF000000);
      measured = canvas.MeasureWrappedHeight(text, box.Width() - 4, f);
      canvas.EndPage();
      canvas.SaveToFile(path);
    }
    const std::string xml = test::RunProcess({"pdftotext", "-bbox", path, "-"}).Out;
    static const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)")re");
    std::map<std::string, double> lineRight;  // yMin -> right edge of the line
    for (auto m = std::sregex_iterator(xml.begin(), xml.end(), word); m != std::sregex_iterator(); ++m) {
      const double x0 = std::stod((*m)[1]), x1 = std::stod((*m)[3]);
      EXPECT_GE(x0, box.Left + 2 - 0.01) << font;
      EXPECT_LE(x1, box.Right - 2 + 0.01) << font;
      double& right = lineRight[(*m)[2]];
      right = std::max(right, x1);
    }
    ASSERT_GE(lineRight.size(), 4u) << font;
    for (const auto& [y, right] : lineRight) EXPECT_NEAR(right, box.Right - 2, 0.01) << font << " line at " << y;
    // The measured height is that of the lines drawn (1.15 line heights apart).
    const float oneLine = canvasLineHeight(font, 11);
    EXPECT_NEAR(measured, (static_cast<float>(lineRight.size()) - 1) * 1.15f * oneLine + oneLine, 0.01) << font;
  }
}

// A grey image read from a binary PGM file (as pdftoppm -gray writes it), and the
// box around its ink (pixels darker than mid grey).
struct TGrey {
  int W = 0, H = 0;
  std::string Pixels;
  bool Ink(int x, int y) const { return static_cast<unsigned char>(Pixels[static_cast<std::size_t>(y * W + x)]) < 128; }
};

TGrey ReadPgm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxVal = 0;
  TGrey g;
  in >> magic >> g.W >> g.H >> maxVal;
  in.get();
  g.Pixels.resize(static_cast<std::size_t>(g.W * g.H));
  in.read(g.Pixels.data(), static_cast<std::streamsize>(g.Pixels.size()));
  EXPECT_EQ(magic, "P5") << path;
  return g;
}

struct TInkBox {
  int X0 = 1 << 30, Y0 = 1 << 30, X1 = -1, Y1 = -1;
};

TInkBox InkBox(const TGrey& g) {
  TInkBox b;
  for (int y = 0; y < g.H; ++y)
    for (int x = 0; x < g.W; ++x)
      if (g.Ink(x, y)) {
        b.X0 = std::min(b.X0, x), b.Y0 = std::min(b.Y0, y);
        b.X1 = std::max(b.X1, x), b.Y1 = std::max(b.Y1, y);
      }
  return b;
}

// The first page rendered by poppler at the resolution.
TGrey Rasterize(const std::string& pdf, double dpi) {
  const std::string base = pdf.substr(0, pdf.size() - 4);
  const test::ProcessResult r =
      test::RunProcess({"pdftoppm", "-r", std::to_string(dpi), "-gray", "-singlefile", pdf, base});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  return ReadPgm(base + ".pgm");
}

// The label looks as Pango sets the same text in the same font and size: pango-view
// writes it as PDF (HarfBuzz shaping, FriBidi order, positions from cairo) and both
// pages are rasterized by the same poppler, so the images differ only where glyph
// positions round differently: Korvel keeps them to a thousandth of an em, Pango to
// a whole device unit. Tolerance: the ink boxes agree to one pixel (0.5 pt at the
// text's size), and fewer than 1% of the ink pixels have no ink within one pixel in
// the other image. Joining forms, order or reordering gone wrong leave a third or
// more of the ink without a counterpart (the text set unshaped: 33% to 78%).
TEST(PdfShaping, LabelsRenderAsPangoDrawsThem) {
  if (!HaveFonts() || !test::HaveProgram("pango-view") || !test::HaveProgram("pdftoppm"))
    GTEST_SKIP() << "fonts, pango-view or pdftoppm missing";
  struct TRender {
    const char* Name;
    std::string Text;
    std::string File;
    const char* Family;
    std::string Markup;  // for pango-view, when not the plain text
  };
  const std::vector<TRender> cases = {
      {"ArabicDejaVu", "مرحبا بالعالم", kDejaVu, "DejaVu Sans", {}},
      {"ArabicNoto", "مرحبا بالعالم", kNotoDir + "NotoSansArabic-Regular.ttf", "Noto Sans Arabic", {}},
      {"HebrewNoto", "שלום עולם", kNotoDir + "NotoSansHebrew-Regular.ttf", "Noto Sans Hebrew", {}},
      {"DevanagariNoto", "नमस्ते दुनिया", kNotoDir + "NotoSansDevanagari-Regular.ttf", "Noto Sans Devanagari", {}},
      // Vowel marks sit on their letters through x and y offsets.
      {"ArabicMarks", "مَرْحَبًا بِالْعَالَمِ", kNotoDir + "NotoNaskhArabic-Regular.ttf", "Noto Naskh Arabic", {}},
      {"HebrewPoints", "שָׁלוֹם עוֹלָם", kNotoDir + "NotoSansHebrew-Regular.ttf", "Noto Sans Hebrew", {}},
      // Latin keeps the document's plain setting (no kerning) inside a shaped line.
      {"Mixed", "فاتورة رقم 2024 لشركة ACME", kDejaVu, "DejaVu Sans",
       "فاتورة رقم 2024 لشركة <span font_features='-kern'>ACME</span>"},
  };
  // Pango rounds each glyph's position to a whole device unit (a point here), so
  // both sides set the text ten times larger and are rasterized at a tenth of the
  // resolution: 240 pt at 14.4 dpi looks like 24 pt at 144 dpi, and Pango's rounding
  // shrinks to a tenth of a pixel per glyph.
  constexpr int kSize = 240;
  constexpr double kDpi = 14.4;
  test::TempDir dir;
  for (const TRender& c : cases) {
    const std::string ours = dir.File(std::string(c.Name) + "-korvel.pdf");
    {
      PathFontCanvas canvas;
      canvas.BeginPage(6000, 1000);
      canvas.DrawText(c.Text, TRectF(100, 100, 5900, 900), RptFont(c.File, kSize, false, false), rhaLeft, rvaTop,
                      false, 0xFF000000);
      canvas.EndPage();
      canvas.SaveToFile(ours);
    }
    const std::string theirs = dir.File(std::string(c.Name) + "-pango.pdf");
    std::vector<std::string> argv = {"pango-view", "-q", std::string("--font=") + c.Family + " " + std::to_string(kSize),
                                     "--dpi=72", "--margin=100", "--hinting=none", "--hint-metrics=off", "-o", theirs};
    if (!c.Markup.empty()) argv.push_back("--markup");
    argv.push_back("--text=" + (c.Markup.empty() ? c.Text : c.Markup));
    const test::ProcessResult p = test::RunProcess(argv);
    ASSERT_EQ(p.ExitCode, 0) << p.Err;
    const TGrey a = Rasterize(ours, kDpi), b = Rasterize(theirs, kDpi);
    const TInkBox ba = InkBox(a), bb = InkBox(b);
    ASSERT_GE(ba.X1, 0) << c.Name << ": no ink";
    ASSERT_GE(bb.X1, 0) << c.Name << ": pango drew no ink";
    EXPECT_NEAR(ba.X1 - ba.X0, bb.X1 - bb.X0, 1) << c.Name;
    EXPECT_NEAR(ba.Y1 - ba.Y0, bb.Y1 - bb.Y0, 1) << c.Name;
    // With the ink boxes laid on each other, every ink pixel of one image has ink
    // within a pixel of it in the other.
    const auto at = [](const TGrey& g, const TInkBox& box, int dx, int dy) {
      const int px = box.X0 + dx, py = box.Y0 + dy;
      return px >= 0 && py >= 0 && px < g.W && py < g.H && g.Ink(px, py);
    };
    const auto near = [&](const TGrey& g, const TInkBox& box, int dx, int dy) {
      for (int y = dy - 1; y <= dy + 1; ++y)
        for (int x = dx - 1; x <= dx + 1; ++x)
          if (at(g, box, x, y)) return true;
      return false;
    };
    int ink = 0, lonely = 0;
    for (int y = 0; y <= std::max(ba.Y1 - ba.Y0, bb.Y1 - bb.Y0); ++y)
      for (int x = 0; x <= std::max(ba.X1 - ba.X0, bb.X1 - bb.X0); ++x) {
        const bool ia = at(a, ba, x, y), ib = at(b, bb, x, y);
        ink += ia || ib;
        lonely += (ia && !near(b, bb, x, y)) || (ib && !near(a, ba, x, y));
      }
    EXPECT_LE(lonely, ink / 100) << c.Name << ": " << lonely << " of " << ink << " ink pixels have no counterpart";
  }
}

}  // namespace
}  // namespace korvel
