// The text layer of a rendered report: every drawn glyph extracts as the characters it
// was drawn for. The fixture uses one font for a bracket in a left-to-right line and a
// mirrored one in a right-to-left line, for a plain and a vowelled Arabic word that
// share glyphs, and for characters it lacks (.notdef, which must never stand for a
// character of its own).

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace korvel::test {
namespace {

std::string Fixture(const std::string& name) { return SourceDir() + "/tests/apps/extraction/" + name; }

// The non-blank lines of the text, without the bidi embedding controls pdftotext puts
// around right-to-left runs (U+202A..U+202E) and without surrounding blanks.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::string clean;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line.compare(i, 2, "\xE2\x80") == 0 && i + 2 < line.size() &&
          static_cast<unsigned char>(line[i + 2]) >= 0xAA && static_cast<unsigned char>(line[i + 2]) <= 0xAE) {
        i += 2;
        continue;
      }
      if (line[i] != '\f') clean += line[i];
    }
    const std::size_t a = clean.find_first_not_of(' ');
    if (a == std::string::npos) continue;
    lines.push_back(clean.substr(a, clean.find_last_not_of(' ') - a + 1));
  }
  return lines;
}

// The code points of UTF-8 text (the tools print valid UTF-8).
std::u32string CodePoints(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += cp;
    i += n;
  }
  return out;
}

class TextExtraction : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* p : {"pdftotext", "qpdf", "fc-list"})
      if (!HaveProgram(p)) GTEST_SKIP() << p << " is needed";
    const std::string fonts = RunProcess({"fc-list", ":", "family"}).Out;
    for (const char* family : {"DejaVu Sans", "Liberation Sans"})
      if (fonts.find(family) == std::string::npos) GTEST_SKIP() << family << " is needed";
    pdf = dir.File("mixed.pdf");
    const ProcessResult r = RunProcess({KorvelBin(), "render", Fixture("mixed-scripts.json"), "-o", pdf});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    ASSERT_EQ(RunProcess({"qpdf", "--check", pdf}).ExitCode, 0);
  }

  std::vector<std::string> PdftotextPage(int page) {
    return Lines(RunProcess({"pdftotext", "-enc", "UTF-8", "-f", std::to_string(page), "-l", std::to_string(page),
                             pdf, "-"})
                     .Out);
  }

  TempDir dir;
  std::string pdf;
};

// Page 1 is left to right, page 2 right to left, so that each line reads in its
// page's direction. U+10FFFD is in no installed font.
TEST_F(TextExtraction, PdftotextGivesTheLogicalTextOfEveryLine) {
  EXPECT_EQ(PdftotextPage(1), (std::vector<std::string>{"Invoice (paid)", "Tokyo 東京 end \xF4\x8F\xBF\xBD.",
                                                         "नमस्ते दुनिया"}));
  EXPECT_EQ(PdftotextPage(2), (std::vector<std::string>{"שלום (עולם)", "محمد", "مُحَمَّد", "فاتورة \xF4\x8F\xBF\xBD"}));
}

// MuPDF reads the ToUnicode map: a glyph stands for the characters of its first use
// and .notdef for none (a reader that ignores /ActualText shows U+FFFD there, never
// another character).
TEST_F(TextExtraction, MupdfNeverGivesAnotherCharacter) {
  if (!HaveProgram("mutool")) GTEST_SKIP() << "mutool is needed";
  const std::vector<std::string> lines =
      Lines(RunProcess({"mutool", "draw", "-F", "txt", "-o", "-", pdf, "1"}).Out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Invoice (paid)");
  const std::u32string want = U"Tokyo 東京 end \U0010FFFD.", got = CodePoints(lines[1]);
  ASSERT_EQ(got.size(), want.size()) << lines[1];
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_TRUE(got[i] == want[i] || got[i] == 0xFFFD) << lines[1] << " at " << i;
}

// Characters a font lacks are drawn in the installed face closest to it that has them:
// italic Arabic in DejaVu Sans, digits in Noto Sans Hebrew, Latin in Noto Sans
// Arabic, Devanagari in DejaVu Sans. Each fallback face is a font of the document,
// no glyph is .notdef (MuPDF reads .notdef as U+FFFD), and the text extracts whole.
TEST(FontFallback, MissingCharactersDrawInTheClosestInstalledFaceThatHasThem) {
  for (const char* p : {"pdftotext", "pdffonts", "mutool", "qpdf", "fc-list"})
    if (!HaveProgram(p)) GTEST_SKIP() << p << " is needed";
  const std::string fonts = RunProcess({"fc-list", ":", "family"}).Out;
  for (const char* family : {"DejaVu Sans", "Noto Sans Hebrew", "Noto Sans Arabic", "Noto Sans Devanagari"})
    if (fonts.find(family) == std::string::npos) GTEST_SKIP() << family << " is needed";
  TempDir dir;
  const std::string pdf = dir.File("fallback.pdf");
  const ProcessResult r = RunProcess({KorvelBin(), "render", Fixture("fallback.json"), "-o", pdf});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  ASSERT_EQ(RunProcess({"qpdf", "--check", pdf}).ExitCode, 0);
  const std::string faces = RunProcess({"pdffonts", pdf}).Out;
  EXPECT_NE(faces.find("+NotoSansDevanagari"), std::string::npos) << faces;
  EXPECT_NE(faces.find("+DejaVuSans "), std::string::npos) << faces;  // Arabic beside the oblique face
  const std::string text = RunProcess({"mutool", "draw", "-F", "txt", "-o", "-", pdf}).Out;
  EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos) << text;
  std::string words;
  for (const std::string& line : Lines(RunProcess({"pdftotext", "-enc", "UTF-8", pdf, "-"}).Out)) words += line + "|";
  for (const char* word : {"Total", "مرحبا", "שלום", "2024", "Invoice", "فاتورة", "Hello नमस्ते"})
    EXPECT_NE(words.find(word), std::string::npos) << word << " in " << words;
}

}  // namespace
}  // namespace korvel::test
