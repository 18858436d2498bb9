// OpenType fonts with a CID-keyed CFF table (most CJK .otf fonts): the text is written
// as the CIDs of the font's charset, so that every reader finds the glyphs.

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "PdfFontTestSupport.h"
#include "rtl/Exception.h"

namespace korvel {
namespace {

using namespace fonttest;

// korvel-cid.otf: glyph index -> CID is 0 -> 0, 1 -> 1 (space), 2 -> 34 (A), 3 -> 35 (B),
// 4 -> 1200 (U+65E5).
const char* const kText = "AB\xE6\x97\xA5 ";  // "AB日 "

std::string ErrorOf(const std::string& bytes) {
  try {
    TPDFFont f(bytes, "X", false, false);
  } catch (const Exception& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(PDFFontCID, TextWidthsAndToUnicodeUseTheCharsetsCids) {
  if (!HavePdfTools()) GTEST_SKIP() << "PDF tools missing";
  auto f = TPDFFont::LoadFromFile(Fixture("korvel-cid.otf"), "", false, false);
  EXPECT_TRUE(f->IsCFF());
  EXPECT_TRUE(f->IsCIDKeyed());
  EXPECT_EQ(f->BaseFont(), "KorvelCID-Regular");
  double adv = 0;
  EXPECT_EQ(f->EncodeText(kText, adv), "0022002304B00001");
  EXPECT_EQ(adv, 600 + 600 + 1000 + 250);
  EXPECT_EQ(f->GidOf(0x65E5), 4);  // glyph indices stay what the cmap says
  EXPECT_EQ(f->EncodeText("Z", adv), "0000");  // no glyph: .notdef, CID 0

  // A name-keyed CFF font keeps writing glyph indices.
  auto named = TPDFFont::LoadFromFile(Fixture("korvel-test.otf"), "", false, false);
  EXPECT_FALSE(named->IsCIDKeyed());
  EXPECT_EQ(named->EncodeText("AB", adv), "00020003");

  test::TempDir dir;
  const std::string pdf = WriteFontDocument(*f, dir.File("cid.pdf"), kText);
  ExpectQpdfClean(dir.File("cid.pdf"));
  EXPECT_NE(pdf.find("/DW 1000 /W [0 [500] 1 [250] 34 [600] 35 [600] 1200 [1000] ] >>"), std::string::npos);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(pdf, m, std::regex("/ToUnicode (\\d+) 0 R")));
  EXPECT_NE(StreamData(dir.File("cid.pdf"), std::stoi(m[1]))
                .find("4 beginbfchar\n<0001> <0020>\n<0022> <0041>\n<0023> <0042>\n<04B0> <65E5>\n"
                      "endbfchar\n"),  // .notdef (CID 0, measured for "Z") has no entry
            std::string::npos);
  // The CFF table goes in on its own, keyed by CID in every reader.
  EXPECT_NE(pdf.find("/Subtype /CIDFontType0C /Filter /FlateDecode"), std::string::npos);
  ASSERT_TRUE(std::regex_search(pdf, m, std::regex("/FontFile3 (\\d+) 0 R")));
  const std::string otf = FixtureBytes("korvel-cid.otf");
  const TTableRef cff = FindTableIn(otf, "CFF ");
  EXPECT_EQ(StreamData(dir.File("cid.pdf"), std::stoi(m[1])), otf.substr(cff.Offset, cff.Length));
  EXPECT_EQ(f->BuildSubset(), otf.substr(cff.Offset, cff.Length));
  const std::string fonts = test::RunProcess({"pdffonts", dir.File("cid.pdf")}).Out;
  EXPECT_TRUE(std::regex_search(fonts, std::regex("KorvelCID-Regular +CID Type 0C +Identity-H +yes +no +yes"))) << fonts;
  EXPECT_EQ(test::RunProcess({"pdftotext", dir.File("cid.pdf"), "-"}).Out.substr(0, 5), "AB\xE6\x97\xA5");
}

// A grey-scale PGM picture as written by mutool and pdftoppm.
struct TGreyImage {
  int Width = 0, Height = 0;
  std::string Pixels;
  // True when every pixel of the 7x7 block around (x, y) is dark (or, with
  // Dark false, light).
  bool Block(int x, int y, bool Dark) const {
    for (int j = y - 3; j <= y + 3; ++j)
      for (int i = x - 3; i <= x + 3; ++i) {
        const int v = static_cast<unsigned char>(Pixels[static_cast<std::size_t>(j) * Width + i]);
        if (Dark ? v >= 96 : v <= 160) return false;
      }
    return true;
  }
};

TGreyImage ReadPgm(const std::string& path) {
  const std::string bytes = test::ReadFile(path);
  std::istringstream in(bytes);
  std::string magic;
  int maxValue = 0;
  TGreyImage img;
  in >> magic >> img.Width >> img.Height >> maxValue;
  in.get();
  EXPECT_EQ(magic, "P5");
  EXPECT_EQ(maxValue, 255);
  img.Pixels = bytes.substr(static_cast<std::size_t>(in.tellg()));
  EXPECT_EQ(img.Pixels.size(), static_cast<std::size_t>(img.Width) * img.Height) << path;
  return img;
}

// MuPDF maps each code through the CFF charset, as the PDF format prescribes; poppler
// renders too. Each glyph of the test font is a box in its own place: A low, B high,
// U+65E5 large. Drawn at 100 points from (20, 700) on an A4 page and rendered at
// 72 dpi, one pixel is one point.
TEST(PDFFontCID, RendersInMuPDFAndPoppler) {
  if (!test::HaveProgram("mutool") || !test::HaveProgram("pdftoppm")) GTEST_SKIP() << "mutool or pdftoppm missing";
  test::TempDir dir;
  auto f = TPDFFont::LoadFromFile(Fixture("korvel-cid.otf"), "", false, false);
  WriteFontDocument(*f, dir.File("cid.pdf"), kText, 100);

  const test::ProcessResult mu =
      test::RunProcess({"mutool", "draw", "-r", "72", "-c", "gray", "-o", dir.File("mu.pgm"), dir.File("cid.pdf")});
  ASSERT_EQ(mu.ExitCode, 0) << mu.Err;
  EXPECT_EQ(mu.Err.find("FT_Load_Glyph"), std::string::npos) << mu.Err;
  const test::ProcessResult pp =
      test::RunProcess({"pdftoppm", "-r", "72", "-gray", "-singlefile", dir.File("cid.pdf"), dir.File("pp")});
  ASSERT_EQ(pp.ExitCode, 0) << pp.Err;

  for (const char* name : {"mu.pgm", "pp.pgm"}) {
    SCOPED_TRACE(name);
    const TGreyImage img = ReadPgm(dir.File(name));
    ASSERT_EQ(img.Width, 595);
    ASSERT_EQ(img.Height, 842);
    // A: x 25-75, y 700-730 (rows 112-142); nothing above it.
    EXPECT_TRUE(img.Block(50, 127, true));
    EXPECT_TRUE(img.Block(50, 87, false));
    // B: x 85-135, y 740-770 (rows 72-102); nothing below it.
    EXPECT_TRUE(img.Block(110, 87, true));
    EXPECT_TRUE(img.Block(110, 127, false));
    // U+65E5: x 150-230, y 700-780 (rows 62-142).
    EXPECT_TRUE(img.Block(190, 102, true));
  }

  const test::ProcessResult text = test::RunProcess({"mutool", "draw", "-F", "txt", dir.File("cid.pdf")});
  EXPECT_NE(text.Out.find("AB\xE6\x97\xA5"), std::string::npos) << text.Out;
}

TEST(PDFFontCID, DamagedCffTablesAreRefused) {
  const std::string good = FixtureBytes("korvel-cid.otf");
  const TTableRef cff = FindTableIn(good, "CFF ");
  ASSERT_EQ(ErrorOf(good), "(no error)");
  // The charset (format 0) lists the CIDs of glyphs 1 to 4: 1, 34, 35, 1200.
  const std::size_t charset = good.find(std::string("\0\0\1\0\x22\0\x23\x04\xB0", 9), cff.Offset);
  ASSERT_NE(charset, std::string::npos);

  auto patched = [&](std::size_t at, char value) {
    std::string bytes = good;
    bytes[at] = value;
    return bytes;
  };
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"version 2", patched(cff.Offset, 2), "CFF tablosu: surum 2"},
      {"offset size 0 in the Name INDEX", patched(cff.Offset + static_cast<unsigned char>(good[cff.Offset + 2]) + 2, 0),
       "Name INDEX ofset boyu 0"},
      {"charset format 3", patched(charset, 3), "charset bicimi 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(ErrorOf(c.bytes).find(c.message), std::string::npos) << ErrorOf(c.bytes);
  }

  // A CFF table cut short anywhere either still reads or is refused; reading never
  // leaves the table (the bytes after it in the file are not part of it).
  int refused = 0;
  for (std::size_t len = 0; len < cff.Length; ++len) {
    std::string bytes = good;
    PutU32(bytes, cff.Record + 12, static_cast<std::uint32_t>(len));
    try {
      TPDFFont f(bytes, "X", false, false);
      double adv = 0;
      f.EncodeText(kText, adv);
      f.BuildSubset();
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find("CFF"), std::string::npos) << e.what();
      ++refused;
    }
  }
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace korvel
