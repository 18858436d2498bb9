#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <filesystem>
#include <regex>

#include <sys/stat.h>

#include "PdfFontTestSupport.h"
#include "rtl/Exception.h"
#include "rtl/Utf8.h"

namespace korvel {
namespace {

using namespace fonttest;
using nlohmann::json;

std::string ErrorOf(const std::string& bytes) {
  try {
    TPDFFont f(bytes, "X", false, false);
  } catch (const Exception& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(PDFFont, RefusesUnusableFontsWithClearMessages) {
  const std::string good = FixtureBytes("korvel-test.ttf");
  std::string noCmap = good;
  PutU16(noCmap, FindTableIn(good, "cmap").Offset + 2, 0);  // no encoding records
  std::string glyfOutside = good;
  PutU32(glyfOutside, FindTableIn(good, "glyf").Record + 12, 0x7FFFFFFF);
  std::string locaOutside = good;  // glyph 2 ends beyond glyf
  PutU32(locaOutside, FindTableIn(good, "loca").Offset + 4 * 3, FindTableIn(good, "glyf").Length + 40);
  std::string manyTables = good;
  PutU16(manyTables, 4, 0xFFFF);
  std::string shortHead = good;
  PutU32(shortHead, FindTableIn(good, "head").Record + 12, 20);

  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"empty", "", "Gecersiz font: cok kisa"},
      {"11 bytes", good.substr(0, 11), "Gecersiz font: cok kisa"},
      {"collection", std::string("ttcf\0\1\0\0\0\0\0\1\0\0\0\x0C", 16), "Desteklenmeyen font formati (sfnt 0x74746366)"},
      {"no head", RenameTable(good, "head", "hxad"), "Font: head tablosu yok"},
      {"no maxp", RenameTable(good, "maxp", "mxxp"), "Font: maxp tablosu yok"},
      {"no hhea", RenameTable(good, "hhea", "hxea"), "Font: hhea tablosu yok"},
      {"no cmap", RenameTable(good, "cmap", "cxap"), "Font: cmap tablosu yok"},
      {"no hmtx", RenameTable(good, "hmtx", "hxtx"), "Font: hmtx tablosu yok"},
      {"no usable cmap", noCmap, "Font: kullanilabilir Unicode cmap yok"},
      {"glyf beyond the data", glyfOutside, "glyf"},
      {"glyph beyond glyf", locaOutside, "glif 2"},
      {"directory beyond the data", manyTables, "Bozuk font"},
      {"head too short", shortHead, "head"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(ErrorOf(c.bytes).find(c.message), std::string::npos) << ErrorOf(c.bytes);
  }
  // A table nothing reads may be damaged without making the font unusable.
  std::string unusedOutside = RenameTable(good, "OS/2", "ZZZZ");
  PutU32(unusedOutside, FindTableIn(unusedOutside, "ZZZZ").Record + 12, 0x7FFFFFFF);
  EXPECT_EQ(ErrorOf(unusedOutside), "(no error)");

  // Every truncation of a real font either loads or raises; none reads past the end.
  for (std::size_t n = 0; n < good.size(); n += 3) {
    try {
      TPDFFont f(good.substr(0, n), "X", false, false);
      double adv = 0;
      f.EncodeText("AB\xC3\x81", adv);
      f.BuildSubset();
    } catch (const Exception&) {
    }
  }
  // Loading from a file names the file in the error.
  try {
    TPDFFont::LoadFromFile(Fixture("badcomponent.ttf") + ".missing", "", false, false);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("badcomponent.ttf.missing"), std::string::npos);
  }
}

// Only a regular font file of at most 64 MiB is read: a FIFO nobody writes to, a
// folder or a larger file is refused at once, by name.
TEST(PDFFont, RefusesFontFilesThatAreNotRegularOrTooLarge) {
  test::TempDir dir;
  const std::string fifo = dir.File("Fifo.ttf"), folder = dir.File("Folder.ttf"), huge = dir.File("Huge.ttf");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(folder);
  std::filesystem::copy_file(Fixture("korvel-test.ttf"), huge);
  std::filesystem::resize_file(huge, TPDFFont::kMaxFileBytes + 1);  // sparse
  const std::pair<std::string, std::string> cases[] = {
      {fifo, "\": not a regular file"},
      {folder, "\": Is a directory"},
      {huge, "\": it has 67108865 bytes, more than the 64 MiB such a file may have"},
  };
  for (const auto& [path, message] : cases) {
    try {
      TPDFFont::LoadFromFile(path, "", false, false);
      ADD_FAILURE() << path;
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find("\"" + path + message), std::string::npos) << e.what();
    }
  }
}

TEST(PDFFont, MetricsWidthsAndCmapChoice) {
  auto f = TPDFFont::LoadFromFile(Fixture("korvel-test.ttf"), "", false, false);
  EXPECT_EQ(f->BaseFont(), "KorvelTest-Regular");
  EXPECT_EQ(f->CmapFormat(), 12);  // 3/10 format 12 beats 0/3 and 3/1 format 4
  EXPECT_EQ(f->AscentScaled(), 900);  // usWinAscent
  EXPECT_EQ(f->DescentScaled(), -250);
  EXPECT_EQ(f->CapHeightScaled(), 700);
  EXPECT_EQ(f->TextWidth1000("AB "), 600 + 500 + 250);
  EXPECT_EQ(f->TextWidth1000("Z"), 500);  // no glyph: glyph 0 and its advance
  EXPECT_EQ(f->GidOf('Z'), 0);

  // unitsPerEm 0 measures as 1000.
  auto upem0 = TPDFFont::LoadFromFile(Fixture("upem0.ttf"), "", false, false);
  EXPECT_EQ(upem0->UnitsPerEm(), 1000);
  EXPECT_EQ(upem0->TextWidth1000("AB "), 1350);

  // A font with only a Macintosh cmap still maps text.
  auto mac = TPDFFont::LoadFromFile(Fixture("maconly.ttf"), "", false, false);
  EXPECT_EQ(mac->CmapFormat(), 0);
  EXPECT_EQ(mac->GidOf('A'), 1);
  EXPECT_EQ(mac->GidOf('B'), 2);
  EXPECT_EQ(mac->GidOf(0x141), 0);
  EXPECT_EQ(mac->TextWidth1000("AB"), 600 + 550);
}

// The metrics of a real font agree with what fontTools reads from it.
TEST(PDFFont, RealFontMetricsMatchFontTools) {
  const std::string path = SystemFont("Liberation Sans");
  const std::string py = test::FontToolsPython();
  if (path.empty() || py.empty()) GTEST_SKIP() << "Liberation Sans or fontTools missing";
  const char* script = R"(
import json, sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1]); u = f['head'].unitsPerEm; s = lambda v: round(v * 1000 / u)
cmap = f.getBestCmap(); hm = f['hmtx']
text = sys.argv[2]
print(json.dumps({'ascent': s(f['OS/2'].usWinAscent), 'descent': s(-f['OS/2'].usWinDescent),
  'cap': s(f['OS/2'].sCapHeight), 'width': sum(s(hm[cmap[ord(c)]][0]) for c in text),
  'gids': [f.getGlyphID(cmap[ord(c)]) for c in text], 'numGlyphs': f['maxp'].numGlyphs,
  'ps': f['name'].getDebugName(6)}))
)";
  const std::string text = "Wa \xC5\x9F\xC4\x9F\xC4\xB1\xC4\xB0\xC3\xA7\xC3\xB6\xC3\xBC";  // Wa şğıİçöü
  const test::ProcessResult r = test::RunProcess({py, "-c", script, path, text});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const json expected = json::parse(r.Out);
  auto f = TPDFFont::LoadFromFile(path, "", false, false);
  EXPECT_EQ(f->BaseFont(), expected["ps"].get<std::string>());
  EXPECT_EQ(f->NumGlyphs(), expected["numGlyphs"].get<int>());
  EXPECT_EQ(f->AscentScaled(), expected["ascent"].get<int>());
  EXPECT_EQ(f->DescentScaled(), expected["descent"].get<int>());
  EXPECT_EQ(f->CapHeightScaled(), expected["cap"].get<int>());
  EXPECT_EQ(f->TextWidth1000(text), expected["width"].get<int>());
  std::u32string cps = U"Wa \u015F\u011F\u0131\u0130\u00E7\u00F6\u00FC";
  for (std::size_t i = 0; i < cps.size(); ++i)
    EXPECT_EQ(f->GidOf(static_cast<int>(cps[i])), expected["gids"][i].get<int>()) << i;
}

// Every code of the chosen cmap subtable maps to the glyph fontTools reads for it:
// format 4 (Liberation Sans, 3/1), format 12 (DejaVu Sans, 0/4) and format 6 (Liberation
// Sans with its Unicode records pointed at the Macintosh format 6 subtable).
TEST(PDFFont, CmapLookupsAgreeWithFontToolsOnRealFonts) {
  const std::string py = test::FontToolsPython();
  const std::string liberation = SystemFont("Liberation Sans"), dejavu = SystemFont("DejaVu Sans");
  if (py.empty() || liberation.empty() || dejavu.empty()) GTEST_SKIP() << "fonts or fontTools missing";
  test::TempDir dir;
  std::string mac = ReadFileBytes(liberation);
  {
    const TTableRef cmap = FindTableIn(mac, "cmap");
    const unsigned n = BEU16(mac, cmap.Offset + 2);
    std::uint32_t macOffset = 0;
    for (unsigned i = 0; i < n; ++i)
      if (BEU16(mac, cmap.Offset + 4 + 8 * i) == 1) macOffset = BEU32(mac, cmap.Offset + 4 + 8 * i + 4);
    ASSERT_NE(macOffset, 0u);
    for (unsigned i = 0; i < n; ++i) PutU32(mac, cmap.Offset + 4 + 8 * i + 4, macOffset);
  }
  test::WriteFile(dir.File("mac6.ttf"), mac);
  const char* script = R"(
import json, sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1]); t = f['cmap'].getcmap(int(sys.argv[2]), int(sys.argv[3]))
print(json.dumps({'format': t.format, 'map': {str(c): f.getGlyphID(n) for c, n in t.cmap.items()}}))
)";
  struct Case {
    std::string path;
    const char* platform;
    const char* encoding;
    int format;
  } cases[] = {{liberation, "3", "1", 4}, {dejavu, "0", "4", 12}, {dir.File("mac6.ttf"), "1", "0", 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const test::ProcessResult r = test::RunProcess({py, "-c", script, c.path, c.platform, c.encoding});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const json expected = json::parse(r.Out);
    ASSERT_EQ(expected["format"], c.format);
    auto f = TPDFFont::LoadFromFile(c.path, "", false, false);
    EXPECT_EQ(f->CmapFormat(), c.format);
    std::size_t mismatches = 0;
    for (const auto& [code, gid] : expected["map"].items())
      if (f->GidOf(std::stoi(code)) != gid.get<int>() && ++mismatches < 5)
        ADD_FAILURE() << "code " << code << ": " << f->GidOf(std::stoi(code)) << " != " << gid.get<int>();
    EXPECT_EQ(mismatches, 0u);
    EXPECT_GT(expected["map"].size(), 200u);
  }
}

TEST(PDFFont, EncodesSurrogatePairsAsOneGlyphAndMapsThemBack) {
  if (!HavePdfTools()) GTEST_SKIP() << "PDF tools missing";
  auto f = TPDFFont::LoadFromFile(Fixture("korvel-test.ttf"), "", false, false);
  double adv = 0;
  EXPECT_EQ(f->EncodeText("A\xF0\x9D\x84\x9E", adv), "00020006");  // A U+1D11E
  EXPECT_EQ(adv, 1300);
  EXPECT_EQ(f->Used().at(6), 0x1D11Eu);
  test::TempDir dir;
  const std::string pdf = WriteFontDocument(*f, dir.File("clef.pdf"), "A\xF0\x9D\x84\x9E");
  ExpectQpdfClean(dir.File("clef.pdf"));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(pdf, m, std::regex("/ToUnicode (\\d+) 0 R")));
  const std::string cmap = StreamData(dir.File("clef.pdf"), std::stoi(m[1]));
  EXPECT_NE(cmap.find("2 beginbfchar\n<0002> <0041>\n<0006> <D834DD1E>\nendbfchar\n"), std::string::npos) << cmap;
  EXPECT_EQ(test::RunProcess({"pdftotext", dir.File("clef.pdf"), "-"}).Out.substr(0, 5), "A\xF0\x9D\x84\x9E");
}

TEST(PDFFont, SubsetKeepsCompositeComponentsAndGlyphIndices) {
  if (!HavePdfTools()) GTEST_SKIP() << "PDF tools missing";
  test::TempDir dir;
  auto f = TPDFFont::LoadFromFile(Fixture("korvel-test.ttf"), "", false, false);
  const std::string pdf = WriteFontDocument(*f, dir.File("aacute.pdf"), "\xC3\x81");  // Á only
  ExpectQpdfClean(dir.File("aacute.pdf"));
  const json j = json::parse(InspectSubset(dir.File("aacute.pdf"), Fixture("korvel-test.ttf")));
  EXPECT_EQ(j["numGlyphs"], 7);
  EXPECT_EQ(j["nonEmpty"], json::array({0, 2, 4, 5}));  // .notdef, A, acute, Aacute
  EXPECT_EQ(j["components"]["5"], json::array({2, 4}));
  EXPECT_EQ(j["differ"], json::array());
  EXPECT_EQ(j["fileChecksum"], true);
  EXPECT_EQ(j["tables"], json::array({"GlyphOrder", "glyf", "head", "hhea", "hmtx", "loca", "maxp"}));
  const std::string fonts = test::RunProcess({"pdffonts", dir.File("aacute.pdf")}).Out;
  EXPECT_TRUE(std::regex_search(fonts, std::regex("[A-Z]{6}\\+KorvelTest-Regular +CID TrueType +Identity-H +yes yes yes")))
      << fonts;
  EXPECT_EQ(test::RunProcess({"pdftotext", dir.File("aacute.pdf"), "-"}).Out.substr(0, 2), "\xC3\x81");
}

TEST(PDFFont, SubsetPadsOddGlyphsAndIgnoresComponentsOutsideTheFont) {
  auto f = TPDFFont::LoadFromFile(Fixture("korvel-test.ttf"), "", false, false);
  const std::string original = FixtureBytes("korvel-test.ttf");
  const TTableRef oloca = FindTableIn(original, "loca");
  const std::size_t bStart = BEU32(original, oloca.Offset + 4 * 3), bEnd = BEU32(original, oloca.Offset + 4 * 4);
  ASSERT_EQ((bEnd - bStart) % 2, 1u);
  f->TextWidth1000("B ");  // measuring alone marks glyphs as used
  const std::string subset = f->BuildSubset();
  const TTableRef loca = FindTableIn(subset, "loca"), glyf = FindTableIn(subset, "glyf"),
                  head = FindTableIn(subset, "head");
  EXPECT_EQ(BEU16(subset, head.Offset + 50), 1);
  EXPECT_EQ(loca.Length, 4u * 8);
  const std::size_t s = BEU32(subset, loca.Offset + 12), e = BEU32(subset, loca.Offset + 16);
  EXPECT_EQ(e - s, bEnd - bStart + 1);
  EXPECT_EQ(subset.substr(glyf.Offset + s, bEnd - bStart), original.substr(FindTableIn(original, "glyf").Offset + bStart, bEnd - bStart));
  EXPECT_EQ(subset[glyf.Offset + e - 1], '\0');
  for (int g = 4; g <= 7; ++g) EXPECT_EQ(BEU32(subset, loca.Offset + 4 * g), e) << g;  // later glyphs empty
  EXPECT_EQ(glyf.Length, e);
  EXPECT_EQ(SfntChecksum(subset), 0xB1B0AFBAu);
  EXPECT_EQ(SfntChecksum(subset.substr(glyf.Offset, glyf.Length)), BEU32(subset, FindTableIn(subset, "glyf").Record + 4));

  // 'C' of badcomponent.ttf is A plus glyph 3, which maxp says does not exist.
  auto bad = TPDFFont::LoadFromFile(Fixture("badcomponent.ttf"), "", false, false);
  EXPECT_EQ(bad->NumGlyphs(), 3);
  bad->TextWidth1000("C");
  const std::string sub = bad->BuildSubset();
  const TTableRef bl = FindTableIn(sub, "loca");
  EXPECT_EQ(bl.Length, 4u * 4);
  for (int g = 0; g < 3; ++g)
    EXPECT_GT(BEU32(sub, bl.Offset + 4 * (g + 1)), BEU32(sub, bl.Offset + 4 * g)) << "glyph " << g << " kept";
}

TEST(PDFFont, ToUnicodeMapIsWrittenInBlocksOfAHundred) {
  if (!HavePdfTools()) GTEST_SKIP() << "PDF tools missing";
  const std::string path = SystemFont("DejaVu Sans");
  if (path.empty()) GTEST_SKIP() << "DejaVu Sans missing";
  auto f = TPDFFont::LoadFromFile(path, "", false, false);
  std::string text;
  for (char32_t c = 0xC0; c < 0xC0 + 130; ++c) AppendUtf8(text, c);
  test::TempDir dir;
  const std::string pdf = WriteFontDocument(*f, dir.File("many.pdf"), text, 3);
  ExpectQpdfClean(dir.File("many.pdf"));
  EXPECT_EQ(f->Used().size(), 130u);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(pdf, m, std::regex("/ToUnicode (\\d+) 0 R")));
  const std::string cmap = StreamData(dir.File("many.pdf"), std::stoi(m[1]));
  EXPECT_NE(cmap.find("endcodespacerange\n100 beginbfchar\n"), std::string::npos);
  EXPECT_NE(cmap.find("endbfchar\n30 beginbfchar\n"), std::string::npos);
  EXPECT_NE(cmap.find("endbfchar\nendcmap\n"), std::string::npos);
  std::string extracted = test::RunProcess({"pdftotext", dir.File("many.pdf"), "-"}).Out;
  EXPECT_EQ(extracted.substr(0, text.size()), text);
  const json j = json::parse(InspectSubset(dir.File("many.pdf"), path, text));
  EXPECT_EQ(j["numGlyphs"], f->NumGlyphs());
  EXPECT_EQ(j["differ"], json::array());
  EXPECT_EQ(j["nonEmpty"], j["expectedNonEmpty"]);
}

TEST(PDFFont, OpenTypeCffIsEmbeddedWhole) {
  if (!HavePdfTools()) GTEST_SKIP() << "PDF tools missing";
  auto f = TPDFFont::LoadFromFile(Fixture("korvel-test.otf"), "", false, false);
  EXPECT_TRUE(f->IsCFF());
  EXPECT_EQ(f->BuildSubset(), FixtureBytes("korvel-test.otf"));
  test::TempDir dir;
  const std::string pdf = WriteFontDocument(*f, dir.File("cff.pdf"), "AB");
  ExpectQpdfClean(dir.File("cff.pdf"));
  EXPECT_NE(pdf.find("/Subtype /OpenType /Filter /FlateDecode"), std::string::npos);
  EXPECT_NE(pdf.find("/FontFile3 "), std::string::npos);
  EXPECT_NE(pdf.find("/Subtype /CIDFontType0 /BaseFont /KorvelTest-Regular "), std::string::npos);
  EXPECT_EQ(pdf.find("/CIDToGIDMap"), std::string::npos);
  const json j = json::parse(InspectSubset(dir.File("cff.pdf")));
  EXPECT_EQ(j["sfnt"], "4f54544f");
  EXPECT_EQ(test::RunProcess({"pdftotext", dir.File("cff.pdf"), "-"}).Out.substr(0, 2), "AB");
}

TEST(PDFFont, FontObjectsAndNames) {
  // Without a name table the given base name is used, spaces removed; characters that
  // are delimiters in PDF names are escaped in the file.
  auto f = std::make_unique<TPDFFont>(RenameTable(FixtureBytes("korvel-test.ttf"), "name", "nxme"), "My (Font)/X #1",
                                      false, true);
  EXPECT_EQ(f->BaseFont(), "My(Font)/X#1");
  TPDFVectorWriter w;
  const int reserved = w.AllocObj();
  f->SetObjNum(reserved);
  f->TextWidth1000("A");
  EXPECT_EQ(f->EmitTo(w), reserved);
  std::ostringstream out;
  w.SaveToStream(out);
  const std::string pdf = out.str();
  EXPECT_TRUE(std::regex_search(
      pdf, std::regex("\n" + std::to_string(reserved) +
                      " 0 obj\n<< /Type /Font /Subtype /Type0 /BaseFont /[A-Z]{6}\\+My#28Font#29#2FX#231 "
                      "/Encoding /Identity-H /DescendantFonts \\[\\d+ 0 R\\] /ToUnicode \\d+ 0 R >>\nendobj\n")))
      << pdf;
  // Italic sets flag 64 besides the non-symbolic 32; the widths list the used glyphs.
  EXPECT_NE(pdf.find("/Flags 96 /FontBBox ["), std::string::npos);
  EXPECT_NE(pdf.find("/DW 1000 /W [2 [600] ] >>"), std::string::npos);
  EXPECT_NE(pdf.find("/CIDToGIDMap /Identity"), std::string::npos);
  EXPECT_NE(pdf.find("/Ascent 900 /Descent -250 /CapHeight 700 /StemV 80 /FontFile2 "), std::string::npos);
}

}  // namespace
}  // namespace korvel
