// Memo rich text: the RTF subset turned into runs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/uRTFParser.h"
#include "rtl/TextFile.h"

namespace korvel {
namespace {

constexpr TAlphaColor kDefColor = 0xFF112233;

std::vector<TRTFRun> Parse(const std::string& s, float size = 10) { return ParseRTFRuns(s, "Def", size, kDefColor); }

std::vector<std::string> Texts(const std::vector<TRTFRun>& runs) {
  std::vector<std::string> out;
  for (const TRTFRun& r : runs) out.push_back(r.Text);
  return out;
}

TEST(RTFParser, PlainTextIsOneRunUnchanged) {
  EXPECT_TRUE(Parse("").empty());
  for (const std::string s : {"Hello {\\b world}", " {\\rtf1 x}", "line1\r\nline2", "{\\rt"}) {
    const auto runs = ParseRTFRuns(s, "Arial", 0, kDefColor);
    ASSERT_EQ(runs.size(), 1u) << s;
    EXPECT_EQ(runs[0], (TRTFRun{s, "Arial", 0.0f, false, false, kDefColor, false})) << s;
  }
}

TEST(RTFParser, BoldItalicAndSizeSwitches) {
  const auto runs = Parse("{\\rtf1 a\\b b\\b0 c\\b1\\i d\\i0\\b0\\fs24 e\\fs1 f\\fs0 g}");
  ASSERT_EQ(Texts(runs), (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g"}));
  EXPECT_FALSE(runs[0].Bold);
  EXPECT_TRUE(runs[1].Bold);
  EXPECT_FALSE(runs[2].Bold);
  EXPECT_TRUE(runs[3].Bold);
  EXPECT_TRUE(runs[3].Italic);
  EXPECT_FALSE(runs[4].Italic);
  EXPECT_FLOAT_EQ(runs[0].FontSize, 10);
  EXPECT_FLOAT_EQ(runs[4].FontSize, 12);
  EXPECT_FLOAT_EQ(runs[5].FontSize, 1.0f);  // 0.5 raised to the minimum
  EXPECT_FLOAT_EQ(runs[6].FontSize, 1.0f);
}

TEST(RTFParser, GroupsRestoreTheEnclosingFormat) {
  const auto runs = Parse("{\\rtf1 a{\\b b{\\i c}d}e}");
  ASSERT_EQ(Texts(runs), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  EXPECT_EQ((std::vector<bool>{runs[0].Bold, runs[1].Bold, runs[2].Bold, runs[3].Bold, runs[4].Bold}),
            (std::vector<bool>{false, true, true, true, false}));
  EXPECT_TRUE(runs[2].Italic);
  EXPECT_FALSE(runs[3].Italic);
}

TEST(RTFParser, FontTable) {
  const std::string rtf =
      "{\\rtf1{\\fonttbl{\\f0\\fswiss\\fcharset0  Liberation Sans ;  }{\\f2 Courier New;}{\\f5 ;}}"
      "\\f0 a\\f2 b\\f1 c\\f5 d\\f999999999999 e}";
  const auto runs = Parse(rtf);
  ASSERT_EQ(Texts(runs), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(runs[0].FontName, "Liberation Sans");  // no space left before the ";"
  EXPECT_EQ(runs[1].FontName, "Courier New");
  EXPECT_EQ(runs[2].FontName, "Def");  // gap in the table
  EXPECT_EQ(runs[3].FontName, "Def");  // empty entry
  EXPECT_EQ(runs[4].FontName, "Def");  // far beyond the table
}

TEST(RTFParser, FontNameWithTrailingSemicolonAndSpaces) {
  const auto runs = Parse("{\\rtf1{\\fonttbl{\\f0   Times New Roman;   }}x}");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].FontName, "Times New Roman");
}

TEST(RTFParser, ColourTable) {
  const std::string rtf =
      "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;;\\red0\\green0\\blue300;}"
      "\\cf1 r\\cf0 d\\cf2 e\\cf3 b\\cf9 x\\cf-1 y}";
  const auto runs = Parse(rtf);
  ASSERT_EQ(Texts(runs), (std::vector<std::string>{"r", "d", "e", "b", "x", "y"}));
  EXPECT_EQ(runs[0].Color, 0xFFFF0000u);
  EXPECT_EQ(runs[1].Color, kDefColor);  // 0 is always the default
  EXPECT_EQ(runs[2].Color, kDefColor);  // entry without components
  EXPECT_EQ(runs[3].Color, 0xFF0000FFu);
  EXPECT_EQ(runs[4].Color, kDefColor);  // beyond the table
  EXPECT_EQ(runs[5].Color, kDefColor);
}

TEST(RTFParser, ParagraphsCollapseAndMarkTheNextRun) {
  const auto runs = Parse("{\\rtf1 one\\par\\par two\\line three\r\n}");
  ASSERT_EQ(Texts(runs), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_FALSE(runs[0].NewPara);
  EXPECT_TRUE(runs[1].NewPara);
  EXPECT_TRUE(runs[2].NewPara);
}

TEST(RTFParser, SkippedDestinationsNeverShowText) {
  const std::string rtf =
      "{\\rtf1{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}}{\\*\\generator Gen;}{\\pict 89504e47}"
      "{\\filetbl x}{\\listtable y}{\\listoverridetable z}visible{\\*\\bkmkstart b}!}";
  EXPECT_EQ(Texts(Parse(rtf)), (std::vector<std::string>{"visible!"}));
}

TEST(RTFParser, EscapesAndHexCharacters) {
  const auto runs = Parse("{\\rtf1 a\\\\b\\{c\\}d\\~e\\'e9f\\'41\\'zz!\\u246?}");
  ASSERT_EQ(runs.size(), 1u);
  // \'e9 is U+00E9 (code page 1252); a bad hex pair is dropped; a Unicode escape
  // gives its character and its replacement character is passed over.
  EXPECT_EQ(runs[0].Text, "a\\b{c}d e\xC3\xA9" "fA!\xC3\xB6");
}

// A letter saved by a word processor on a Turkish system: \ansicpg1254, fonts with
// character sets, Unicode escapes with replacement characters, "Arial ;" in the font
// table.
TEST(RTFParser, TurkishLetterFromAWordProcessor) {
  const auto runs = Parse(ReadFileBytes("fixtures/letter-1254.rtf"));
  ASSERT_EQ(Texts(runs), (std::vector<std::string>{"Sayın Yağmur Öztürk,", "Siparişiniz hazır: ",
                                                   "Üç kutu fıstıklı lokum", ".", "Teşekkürler, toplam 120 €. 😀",
                                                   "Gönderen: Şeker A.Ş."}));
  EXPECT_EQ(runs[0].FontName, "Calibri");
  EXPECT_FLOAT_EQ(runs[0].FontSize, 11);
  EXPECT_TRUE(runs[2].Bold);
  EXPECT_EQ(runs[4].FontName, "Arial");
  EXPECT_EQ(runs[5].FontName, "Arial");
  EXPECT_EQ(runs[5].Color, 0xFF0000FFu);
  EXPECT_EQ((std::vector<bool>{runs[1].NewPara, runs[3].NewPara, runs[4].NewPara, runs[5].NewPara}),
            (std::vector<bool>{true, false, true, true}));
}

// \'hh through the code page of the font's character set or of \ansicpg; \uN with
// \ucN, surrogate pairs and out-of-range units.
TEST(RTFParser, CodePagesAndUnicodeEscapes) {
  struct Case {
    const char* rtf;
    const char* text;
  } cases[] = {
      {"{\\rtf1\\ansi\\ansicpg1254 \\'f0\\'fd\\'fe\\'dd\\'d0}", "ğışİĞ"},
      {"{\\rtf1\\ansi \\'80\\'f0\\'fd\\'9f}", "€ðýŸ"},  // 1252 when none is named
      {"{\\rtf1\\ansi\\ansicpg1252 \\'81!}", "\xEF\xBF\xBD!"},  // undefined in 1252
      {"{\\rtf1\\ansicpg1250 \\'b9\\'e8}", "ąč"},
      {"{\\rtf1\\ansicpg1251 \\'cf\\'f0\\'e8}", "При"},
      {"{\\rtf1\\ansicpg1253 \\'e1\\'e2}", "αβ"},
      {"{\\rtf1\\ansicpg1255 \\'f9}", "ש"},
      {"{\\rtf1\\ansicpg1256 \\'c7}", "ا"},
      {"{\\rtf1\\ansicpg1257 \\'e0}", "ą"},
      {"{\\rtf1\\ansicpg1258 \\'d0\\'dd}", "ĐƯ"},
      {"{\\rtf1\\ansicpg874 \\'a1\\'e0}", "กเ"},
      {"{\\rtf1\\ansicpg932 \\'e9}", "é"},  // no table for 932: 1252
      // The font's character set wins over \ansicpg; ANSI (0) means the document's.
      {"{\\rtf1\\ansicpg1254{\\fonttbl{\\f0\\fcharset0 A;}{\\f1\\fcharset204 B;}}\\'f0\\f1\\'cf\\f0\\'fe}", "ğПş"},
      {"{\\rtf1 \\u351?\\u-1279?x}", "şﬁx"},  // -1279 is U+FB01
      {"{\\rtf1\\uc0\\u351 x}", "şx"},
      {"{\\rtf1\\uc2\\u26085\\'93\\'fa!}", "日!"},       // two bytes passed over
      {"{\\rtf1{\\uc2\\u351 ab}\\u351 cd}", "şşd"},      // \uc per group
      {"{\\rtf1\\u351\\'fe!\\u351\\\\?}", "ş!ş?"},       // an escape counts as one
      {"{\\rtf1\\uc3\\u351 {x}y}", "şxy"},               // a brace ends the skip
      {"{\\rtf1 \\u-10179?\\u-8704?!}", "😀!"},          // a surrogate pair
      {"{\\rtf1 \\u-10179?x\\u-8704?}", "\xEF\xBF\xBDx\xEF\xBF\xBD"},  // lone surrogates
      {"{\\rtf1 \\u70000?\\u x}", "\xEF\xBF\xBDx"},      // out of range; \u without a number
      {"{\\rtf1{\\*\\ud{\\upr x\\u351?}}y}", "y"},       // inside a skipped destination
  };
  for (const Case& c : cases) {
    const auto runs = Parse(c.rtf);
    std::string text;
    for (const TRTFRun& r : runs) text += r.Text;
    EXPECT_EQ(text, c.text) << c.rtf;
  }
}

TEST(RTFParser, ControlWordDelimiterAndNegativeParameters) {
  const auto runs = Parse("{\\rtf1\\b0  two spaces\\fs-4 neg}");
  ASSERT_EQ(Texts(runs), (std::vector<std::string>{" two spaces", "neg"}));
  EXPECT_FLOAT_EQ(runs[1].FontSize, 1.0f);
}

TEST(RTFParser, MalformedInputNeverRaises) {
  // Unbalanced braces, text after the last group, truncated escapes, stray bytes.
  const auto runs = Parse("{\\rtf1 a}}}b{\\b c");
  EXPECT_EQ(Texts(runs), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(runs[2].Bold);
  for (const std::string& s : {std::string("{\\rtf\\"), std::string("{\\rtf\\'"), std::string("{\\rtf\\'4"),
                              std::string("{\\rtf{\\fonttbl{\\f"), std::string("{\\rtf{\\colortbl\\red"),
                              std::string("{\\rtf1 \xFF\xC3 end", 13), std::string("{\\rtf1 \0 x}", 11)}) {
    EXPECT_NO_THROW(Parse(s)) << s;
  }
  const auto bad = Parse(std::string("{\\rtf1 \xFF!}"));
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_EQ(bad[0].Text, "\xEF\xBF\xBD!");
}

TEST(RTFParser, DeepNestingIsHandledWithoutRecursion) {
  const std::string rtf = "{\\rtf1 " + std::string(100000, '{') + "x" + std::string(100000, '}') + "}";
  EXPECT_EQ(Texts(Parse(rtf)), (std::vector<std::string>{"x"}));
}

}  // namespace
}  // namespace korvel
