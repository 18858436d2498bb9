#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <regex>

#include "pdf/uPdfRptCanvas.h"
#include "rtl/TBitmap.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

// Liberation Sans: 2048 units per em, ascent 1854 -> 905, descent 434 -> -212 per
// thousand; "H" 722, "i" 222, "a" 556, space 278.
const char* kFontDir = "/usr/share/fonts/truetype/liberation2/";

std::string SansFile(bool bold, bool italic) {
  std::string style = bold && italic ? "BoldItalic" : bold ? "Bold" : italic ? "Italic" : "Regular";
  return std::string(kFontDir) + "LiberationSans-" + style + ".ttf";
}

// A canvas whose fonts always come from the same files, whatever the machine has.
struct FixedFontCanvas : TPdfRptCanvas {
  FixedFontCanvas() {
    FontManager().SetResolver([](const std::string&, bool b, bool i) { return SansFile(b, i); });
  }
};

std::string Inflate(const std::string& packed) {
  std::string out(packed.size() * 8 + 1024, '\0');
  for (;;) {
    uLongf size = static_cast<uLongf>(out.size());
    const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                              reinterpret_cast<const Bytef*>(packed.data()), static_cast<uLong>(packed.size()));
    if (rc == Z_BUF_ERROR) {
      out.resize(out.size() * 2);
      continue;
    }
    EXPECT_EQ(rc, Z_OK);
    out.resize(size);
    return out;
  }
}

// The body of object N in a written file (from "N 0 obj\n" to "endobj").
std::string ObjectText(const std::string& pdf, int n) {
  const std::string head = "\n" + std::to_string(n) + " 0 obj\n";
  const auto at = pdf.find(head);
  if (at == std::string::npos) return {};
  const auto end = pdf.find("endobj", at);
  return pdf.substr(at + head.size(), end - at - head.size());
}

std::string StreamData(const std::string& objectText) {
  const auto s = objectText.find("stream\n");
  const auto e = objectText.rfind("\nendstream");
  return objectText.substr(s + 7, e - s - 7);
}

struct TdPos {
  float X, Y;
};
std::vector<TdPos> TextPositions(const std::string& content) {
  std::vector<TdPos> out;
  static const std::regex td(R"(([-0-9.]+) ([-0-9.]+) Td\n)");
  for (auto it = std::sregex_iterator(content.begin(), content.end(), td); it != std::sregex_iterator(); ++it)
    out.push_back({std::stof((*it)[1]), std::stof((*it)[2])});
  return out;
}

TEST(PdfRptCanvas, FixedDrawingSequenceGivesExactOperatorText) {
  test::TempDir dir;
  FixedFontCanvas c;
  c.BeginPage(200, 100);
  c.FillRect(TRectF(10, 20, 110, 70), 0xFF808080);
  c.StrokeRect(TRectF(10, 20, 110, 70), 0x80FF0000, 0);  // partial alpha draws opaque; width raised to 0.1
  c.DrawLine(TPointF(0, 0), TPointF(50, 25), 0xFF0000FF, 1.5f);
  c.DrawEllipse(TRectF(100, 0, 140, 20), TAlphaColors::Null, 0xFF00FF00, 1);
  c.DrawRoundRect(TRectF(10, 40, 60, 90), 10, 40, 0xFF000000, TAlphaColors::Null, 2);  // Ry clamped to 25
  c.FillPath({TPointF(0, 0), TPointF(10, 0), TPointF(5, 10)}, 0xFFFFFF00);
  c.DrawText("Hi", TRectF(20, 50, 120, 80), RptFont("Arial", 10, false, false), rhaRight, rvaTop, false,
             0xFF000000);
  TBitmap bmp(2, 1);
  bmp.Clear(0xFF336699);
  c.DrawImage(TRectF(150, 50, 190, 90), &bmp, risFit);

  const std::string expected =
      "0.502 0.502 0.502 rg\n"
      "10 30 100 50 re f\n"
      "1 0 0 RG\n"
      "0.1 w\n"
      "10 30 100 50 re S\n"
      "0 0 1 RG\n"
      "1.5 w\n"
      "0 100 m \n"
      "50 75 l S\n"
      "0 1 0 rg\n"
      "140 90 m\n"
      "140 95.523 131.046 100 120 100 c\n"
      "108.954 100 100 95.523 100 90 c\n"
      "100 84.477 108.954 80 120 80 c\n"
      "131.046 80 140 84.477 140 90 c\n"
      "f\n"
      "0 0 0 RG\n"
      "2 w\n"
      "20 60 m\n"
      "50 60 l\n"
      "55.523 60 60 48.807 60 35 c\n"
      "60 35 l\n"
      "60 21.193 55.523 10 50 10 c\n"
      "20 10 l\n"
      "14.477 10 10 21.193 10 35 c\n"
      "10 35 l\n"
      "10 48.807 14.477 60 20 60 c\n"
      "h\n"
      "S\n"
      "1 1 0 rg\n"
      "0 100 m\n"
      "10 100 l\n"
      "5 90 l\n"
      "f\n"
      "q\n"
      "20 20 100 30 re W n\n"
      "BT\n"
      "/F0 10 Tf\n"
      "0 0 0 rg\n"
      "108.56 40.95 Td\n"
      "<002B004C> Tj\n"
      "ET\n"
      "Q\n"
      "q\n"
      "150 10 40 40 re W n\n"
      "40 0 0 20 150 20 cm\n"
      "/Im0 Do\n"
      "Q\n";
  EXPECT_EQ(c.Content(), expected);

  c.SaveToFile(dir.File("seq.pdf"));
  const std::string pdf = test::ReadFile(dir.File("seq.pdf"));
  // Objects: 3 font (reserved when first used), 4 image, 5 content, 6 page.
  EXPECT_EQ(Inflate(StreamData(ObjectText(pdf, 5))), expected);
  EXPECT_NE(ObjectText(pdf, 6).find("/Resources << /Font << /F0 3 0 R >> /XObject << /Im0 4 0 R >> >>\n"),
            std::string::npos)
      << ObjectText(pdf, 6);
  const std::string jpegDict =
      "<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
      "/Filter /DCTDecode /Length " +
      std::to_string(bmp.EncodeJpeg(90).size()) + " >>\nstream\n\xFF\xD8";
  EXPECT_EQ(ObjectText(pdf, 4).substr(0, jpegDict.size()), jpegDict);
  EXPECT_NE(ObjectText(pdf, 3).find("/Type0"), std::string::npos);
}

TEST(PdfRptCanvas, TransparentPartsAndShortPathsDrawNothing) {
  FixedFontCanvas c;
  c.BeginPage(100, 100);
  const TRectF r(0, 0, 10, 10);
  c.FillRect(r, 0x00FFFFFF);
  c.StrokeRect(r, 0, 1);
  c.DrawLine(TPointF(0, 0), TPointF(1, 1), 0x00FF0000, 1);
  c.DrawRoundRect(r, 2, 2, 0, 0, 1);
  c.DrawEllipse(r, 0, 0, 1);
  c.FillPath({TPointF(1, 1)}, 0xFF000000);
  c.FillPath({TPointF(1, 1), TPointF(5, 5), TPointF(1, 5)}, 0x00000000);
  c.DrawText("x", r, RptFont("Arial", 10, false, false), rhaLeft, rvaTop, false, 0x00000000);
  c.DrawText("", r, RptFont("Arial", 10, false, false), rhaLeft, rvaTop, false, 0xFF000000);
  c.DrawImage(r, nullptr, risFit);
  TBitmap empty;
  c.DrawImage(r, &empty, risFit);
  EXPECT_EQ(c.Content(), "");
  EXPECT_EQ(c.FontManager().Count(), 0u);

  // Only the stroke transparent: filled, no outline.
  c.DrawEllipse(r, 0, 0xFF000000, 1);
  EXPECT_EQ(c.Content().find("S\n"), std::string::npos);
  EXPECT_NE(c.Content().find("f\n"), std::string::npos);
  c.DrawRoundRect(r, 2, 2, 0, 0xFF000000, 1);
  EXPECT_EQ(c.Content().find("S\n"), std::string::npos);
  // Two points are enough for a fill.
  const std::size_t before = c.Content().size();
  c.FillPath({TPointF(1, 1), TPointF(5, 5)}, 0xFF000000);
  EXPECT_EQ(c.Content().substr(before), "0 0 0 rg\n1 99 m\n5 95 l\nf\n");
}

TEST(PdfRptCanvas, TextAlignmentsLineStepAndEarlyStop) {
  const TRptFont f = RptFont("Arial", 10, false, false);
  const float lineH = 11.17f, ascent = 9.05f, step = 1.15f * lineH;
  // "Hi" is 9.44 pt wide in a 100 pt box starting at 20.
  for (auto [ha, x] : std::vector<std::pair<TRptHorzAlign, float>>{
           {rhaLeft, 22}, {rhaCenter, 20 + (100 - 9.44f) / 2}, {rhaRight, 120 - 2 - 9.44f}}) {
    for (auto [va, top] : std::vector<std::pair<TRptVertAlign, float>>{
             {rvaTop, 50}, {rvaCenter, 50 + (30 - lineH) / 2}, {rvaBottom, 80 - lineH}}) {
      FixedFontCanvas c;
      c.BeginPage(200, 100);
      c.DrawText("Hi", TRectF(20, 50, 120, 80), f, ha, va, false, 0xFF000000);
      const auto pos = TextPositions(c.Content());
      ASSERT_EQ(pos.size(), 1u);
      EXPECT_NEAR(pos[0].X, x, 0.001) << int(ha) << "/" << int(va);
      EXPECT_NEAR(pos[0].Y, 100 - (top + ascent), 0.001) << int(ha) << "/" << int(va);
    }
  }

  // "a a a a a" wraps into "a a", "a a", "a" in a box 18 wide (14 after the insets).
  FixedFontCanvas c;
  c.BeginPage(200, 842);
  c.DrawText("a a a a a", TRectF(0, 0, 18, 100), f, rhaLeft, rvaBottom, true, 0xFF000000);
  auto pos = TextPositions(c.Content());
  ASSERT_EQ(pos.size(), 3u);
  EXPECT_NEAR(pos[2].Y, 842 - (100 - lineH + ascent), 0.002);
  EXPECT_NEAR(pos[0].Y - pos[1].Y, step, 0.002);

  // A box lower than one line still shows the first line; lines starting below the
  // box are left out.
  for (auto [height, lines] : std::vector<std::pair<float, std::size_t>>{{5, 1}, {20, 2}, {30, 3}}) {
    FixedFontCanvas c2;
    c2.BeginPage(200, 842);
    c2.DrawText("a a a a a", TRectF(0, 0, 18, height), f, rhaLeft, rvaTop, true, 0xFF000000);
    EXPECT_EQ(TextPositions(c2.Content()).size(), lines) << height;
    EXPECT_NE(c2.Content().find("q\n0 " + std::to_string(842 - static_cast<int>(height)) + " 18 "),
              std::string::npos);
  }
}

// The glyph strings of the Tj operators, in order.
std::vector<std::string> TjHex(const std::string& content) {
  std::vector<std::string> out;
  static const std::regex tj(R"(<([0-9A-F]*)> Tj\n)");
  for (auto it = std::sregex_iterator(content.begin(), content.end(), tj); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1]);
  return out;
}

TEST(PdfRptCanvas, ALineIsSetOnlyAsFarPastItsBoxAsItCouldMatter) {
  // "H" is 7.22 pt at 10 pt; the box from 20 to 220 clips the text. A line that ends
  // within 1000 pt of the box is set whole; a longer one only from 1000 pt before the
  // box to 1000 pt past it, at the same places.
  const TRptFont f = RptFont("Arial", 10, false, false);
  const struct {
    int Glyphs;
    TRptHorzAlign Align;
    std::size_t Set;  // glyphs in the content
    float X;          // where the first one set starts
  } cases[] = {
      {100, rhaLeft, 100, 22},
      {100, rhaRight, 100, 218 - 722},
      {50000, rhaLeft, 166, 22},      // 22 + 7.22 k < 1220
      {50000, rhaRight, 166, 218 - 166 * 7.22f},  // the same 1000 pt before the box
      {50000, rhaCenter, 305, 0},     // about 2200 pt of glyphs around the box
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Glyphs) + " glyphs, alignment " + std::to_string(int(c.Align)));
    FixedFontCanvas canvas;
    canvas.BeginPage(300, 100);
    canvas.DrawText(std::string(static_cast<std::size_t>(c.Glyphs), 'H'), TRectF(20, 50, 220, 70), f, c.Align,
                    rvaTop, false, 0xFF000000);
    const auto hex = TjHex(canvas.Content());
    ASSERT_EQ(hex.size(), 1u);
    EXPECT_NEAR(static_cast<double>(hex[0].size() / 4), static_cast<double>(c.Set), c.Align == rhaCenter ? 2 : 0);
    const auto pos = TextPositions(canvas.Content());
    ASSERT_EQ(pos.size(), 1u);
    if (c.Align != rhaCenter) EXPECT_NEAR(pos[0].X, c.X, 0.05);
    else EXPECT_LT(std::abs(pos[0].X + 980), 7.3);
  }
}

TEST(PdfRptCanvas, LineBreaksStartNewLinesAndControlCharactersAreNeverSet) {
  std::unique_ptr<TPDFFont> font = TPDFFont::LoadFromFile(SansFile(false, false), "", false, false);
  const TRptFont f = RptFont("Arial", 10, false, false);
  const float lineH = 11.17f, ascent = 9.05f, step = 1.15f * lineH;
  struct Case {
    const char* text;
    std::vector<std::string> lines;  // as set; an empty line keeps its place
  };
  const std::vector<Case> cases = {
      {"Kordon Boyu 7\r\n35220 Izmir", {"Kordon Boyu 7", "35220 Izmir"}},
      {"a\rb\nc", {"a", "b", "c"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\n", {"a", ""}},
      {"a\vb\fc", {"a", "b", "c"}},
      {"a\xC2\x85" "b\xE2\x80\xA8" "c\xE2\x80\xA9" "d", {"a", "b", "c", "d"}},
      {"Qty\t5\x01\x7F\xC2\x9F!", {"Qty 5!"}},
  };
  for (const Case& k : cases) {
    std::vector<std::string> hex;
    std::vector<float> baselines;
    double widest = 0;
    for (std::size_t i = 0; i < k.lines.size(); ++i) {
      double adv = 0;
      const std::string h = font->EncodeText(k.lines[i], adv);
      widest = std::max(widest, adv / 1000 * 10);
      if (h.empty()) continue;
      hex.push_back(h);
      baselines.push_back(300 - (ascent + static_cast<float>(i) * step));
    }
    const float height = static_cast<float>(k.lines.size() - 1) * step + lineH;
    for (bool wrap : {false, true}) {
      FixedFontCanvas c;
      c.BeginPage(300, 300);
      c.DrawText(k.text, TRectF(0, 0, 300, 300), f, rhaLeft, rvaTop, wrap, 0xFF000000);
      EXPECT_EQ(TjHex(c.Content()), hex) << k.text << " wrap " << wrap;
      const auto pos = TextPositions(c.Content());
      ASSERT_EQ(pos.size(), baselines.size()) << k.text;
      for (std::size_t i = 0; i < pos.size(); ++i) EXPECT_NEAR(pos[i].Y, baselines[i], 0.002) << k.text;
      // Measuring sees the same lines.
      EXPECT_NEAR(c.MeasureText(k.text, f).cy, height, 0.002) << k.text;
      EXPECT_NEAR(c.MeasureText(k.text, f).cx, widest, 0.002) << k.text;
      EXPECT_NEAR(c.MeasureWrappedHeight(k.text, 300, f), height, 0.002) << k.text;
      // No control character reached the font.
      std::string res;
      int obj = 0;
      for (const auto& [gid, cp] : c.FontManager().GetFont("Arial", false, false, res, obj).Used()) {
        EXPECT_NE(gid, 0) << k.text;
        EXPECT_FALSE(cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029) << k.text << " " << cp;
      }
    }
  }
}

// A box as high as MeasureWrappedHeight says shows every line DrawText sets in it,
// also where a line only fits the box without its insets.
TEST(PdfRptCanvas, WrappedHeightIsTheHeightDrawTextNeedsInTheSameBox) {
  std::unique_ptr<TPDFFont> font = TPDFFont::LoadFromFile(SansFile(false, false), "", false, false);
  const TRptFont f = RptFont("Arial", 9, false, false);
  const std::string text = "Turkish delight, assorted pieces with pistachio";
  int gapWidths = 0;
  for (float w = 30; w <= 230; w += 0.25f) {
    const std::size_t inBox = WrapTextLines(*font, text, 9, w - 4).size();
    if (inBox != WrapTextLines(*font, text, 9, w).size()) ++gapWidths;
    FixedFontCanvas c;
    const float h = c.MeasureWrappedHeight(text, w, f);
    c.BeginPage(300, 300);
    c.DrawText(text, TRectF(10, 10, 10 + w, 10 + h), f, rhaLeft, rvaTop, true, 0xFF000000);
    EXPECT_EQ(TjHex(c.Content()).size(), inBox) << "width " << w;
  }
  EXPECT_GT(gapWidths, 0);  // the sweep crosses widths where the insets add a line
}

TEST(PdfRptCanvas, WrapTextLines) {
  std::unique_ptr<TPDFFont> font = TPDFFont::LoadFromFile(SansFile(false, false), "", false, false);
  struct Case {
    const char* text;
    float maxW;
    std::vector<std::string> lines;
  };
  // At 10 pt "a" is 5.56 wide and "a a" 13.9.
  const std::vector<Case> cases = {
      {"a a a", 14, {"a a", "a"}},
      {"a a a", 13.8f, {"a", "a", "a"}},
      {"a\r\nb\rc\n\nd", 100, {"a", "b", "c", "", "d"}},
      // A word wider than the line is cut between characters, at least one a line.
      {"aaaaa b", 10, {"a", "a", "a", "a", "a", "b"}},
      {"aaaaa b", 12, {"aa", "aa", "a", "b"}},
      {"a  b", 100, {"a  b"}},
      {"a\n", 100, {"a", ""}},
      {"", 10, {""}},
      {"a\tb c", 100, {"a b c"}},
      {"a\tb", 8, {"a", "b"}},
      {"a\x01" "b\x7F", 100, {"ab"}},
      {"a\xE2\x80\xA8" "b\vc", 100, {"a", "b", "c"}},
  };
  for (const Case& c : cases) EXPECT_EQ(WrapTextLines(*font, c.text, 10, c.maxW), c.lines) << c.text;
}

TEST(PdfRptCanvas, MeasuringUsesFontMetricsAndWorksOutsidePages) {
  FixedFontCanvas c;
  const TRptFont f = RptFont("Arial", 10, false, false);
  const TSizeF s = c.MeasureText("Hi", f);
  EXPECT_NEAR(s.cx, 9.44, 0.0001);
  EXPECT_NEAR(s.cy, 11.17, 0.0001);
  EXPECT_EQ(c.MeasureText("", f), TSizeF(0, 12));
  EXPECT_FLOAT_EQ(c.MeasureWrappedHeight("", 50, f), 12);
  // The width is the box's, as for DrawText: 18 leaves 14 inside the insets, room for "a a".
  EXPECT_NEAR(c.MeasureWrappedHeight("a a a", 18, f), 1.15 * 11.17 + 11.17, 0.001);
  EXPECT_NEAR(c.MeasureWrappedHeight("a a a", 14, f), 2 * 1.15 * 11.17 + 11.17, 0.001);
  EXPECT_NEAR(c.MeasureWrappedHeight("a a a", 100, f), 11.17, 0.001);
  // Measuring made the font part of the document but not of any page.
  EXPECT_EQ(c.FontManager().Count(), 1u);
  c.BeginPage(100, 100);
  c.MeasureText("x", RptFont("arial", 12, false, false));
  c.EndPage();
  test::TempDir dir;
  c.SaveToFile(dir.File("m.pdf"));
  const std::string pdf = test::ReadFile(dir.File("m.pdf"));
  EXPECT_NE(pdf.find("/Resources << >>\n"), std::string::npos);
  EXPECT_NE(pdf.find("/Type0"), std::string::npos);
}

TEST(PdfRptCanvas, AnImageIsEmbeddedOnceAndPagesListTheirResources) {
  test::TempDir dir;
  FixedFontCanvas c;
  TBitmap bmp(4, 4);
  bmp.Clear(0xFF00FF00);
  c.FillRect(TRectF(0, 0, 5, 5), 0xFF000000);  // outside a page: dropped by BeginPage
  c.BeginPage(100, 100);
  EXPECT_EQ(c.Content(), "");
  c.DrawImage(TRectF(0, 0, 50, 50), &bmp, risStretch);
  c.EndPage();
  c.BeginPage(100, 100);
  c.DrawImage(TRectF(0, 0, 50, 50), &bmp, risStretch);
  c.DrawText("x", TRectF(0, 60, 50, 80), RptFont("Arial", 10, true, false), rhaLeft, rvaTop, false, 0xFF000000);
  c.EndPage();
  c.BeginPage(100, 100);
  c.FillRect(TRectF(0, 0, 5, 5), 0xFF000000);
  // A page left open is finished by SaveToFile.
  c.SaveToFile(dir.File("img.pdf"));
  const std::string pdf = test::ReadFile(dir.File("img.pdf"));
  // 3 image, 4 content, 5 page; 6 font (reserved), 7 content, 8 page: the second page
  // draws the first page's image; 9/10 last page.
  EXPECT_NE(ObjectText(pdf, 5).find("/Resources << /XObject << /Im0 3 0 R >> >>\n"), std::string::npos);
  EXPECT_NE(ObjectText(pdf, 8).find("/Resources << /Font << /F0 6 0 R >> /XObject << /Im0 3 0 R >> >>\n"),
            std::string::npos)
      << ObjectText(pdf, 8);
  EXPECT_NE(ObjectText(pdf, 10).find("/Resources << >>\n"), std::string::npos) << ObjectText(pdf, 10);
  EXPECT_EQ(Inflate(StreamData(ObjectText(pdf, 9))), "0 0 0 rg\n0 95 5 5 re f\n");
  EXPECT_EQ(pdf.find("/Subtype /Image"), pdf.rfind("/Subtype /Image"));
  EXPECT_NE(pdf.find("/Count 3 "), std::string::npos);
}

}  // namespace
}  // namespace korvel
