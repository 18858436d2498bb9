// Canvas-free barcode encodings: prefixes, validation, padding, check digits, runs.

#include <gtest/gtest.h>

#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "draw/uBarcodeCore.h"

namespace korvel {
namespace {

int Sum(const std::vector<int>& v) { return std::accumulate(v.begin(), v.end(), 0); }

std::vector<int> Runs(const std::string& text) {
  std::vector<int> runs{99};
  bool startsWithBar = false;
  const bool ok = BarcodeRuns(text, runs, startsWithBar);
  EXPECT_TRUE(startsWithBar) << text;
  EXPECT_EQ(ok, !runs.empty()) << text;
  return runs;
}

TEST(BarcodeCore, PrefixesPickSymbologyAndData) {
  struct Case {
    const char* Text;
    TBarcodeKind Kind;
    const char* Data;
    const char* Human;
  };
  const Case cases[] = {
      {"C39:ABC-39", TBarcodeKind::Code39, "ABC-39", "ABC-39"},
      {"EAN8:9638507", TBarcodeKind::EAN8, "9638507", "9638 5074"},
      {"EAN:5901234123457", TBarcodeKind::EAN13, "5901234123457", "5 901234 123457"},
      {"UPCA:036000291452", TBarcodeKind::EAN13, "0036000291452", "0 36000 29145 2"},
      // EAN and UPC lines show every digit the bars encode, check digit included.
      {"EAN:590123412345", TBarcodeKind::EAN13, "590123412345", "5 901234 123457"},
      {"UPCA:03600029145", TBarcodeKind::EAN13, "003600029145", "0 36000 29145 2"},
      {"EAN8:96385074", TBarcodeKind::EAN8, "96385074", "9638 5074"},
      {"EAN:59-0123-41234-57x", TBarcodeKind::EAN13, "59-0123-41234-57x", "5 901234 123457"},
      {"EAN:123", TBarcodeKind::EAN13, "123", "123"},  // too few digits: no bars, the text as written
      {"ITF:123", TBarcodeKind::ITF, "123", "123"},
      {"CBR:40156", TBarcodeKind::Codabar, "40156", "40156"},
      {"FMX-12345", TBarcodeKind::Code128, "FMX-12345", "FMX-12345"},
      {"ean:123", TBarcodeKind::Code128, "ean:123", "ean:123"},  // prefixes are case-sensitive
      {"EAN13:123", TBarcodeKind::Code128, "EAN13:123", "EAN13:123"},
      {"", TBarcodeKind::Code128, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    const TBarcodeData b = SplitBarcodeText(c.Text);
    EXPECT_EQ(b.Kind, c.Kind);
    EXPECT_EQ(b.Data, c.Data);
    EXPECT_EQ(BarcodeHumanText(c.Text), c.Human);
  }
}

TEST(BarcodeCore, Code128PatternTableIsWellFormed) {
  // Every value 0-105 is 11 modules in 6 elements, the stop 13 in 7, all distinct.
  std::set<std::vector<int>> seen;
  for (int ch = 32; ch < 128; ++ch) {
    const std::vector<int> w = Code128Widths(std::string(1, static_cast<char>(ch)));
    ASSERT_EQ(w.size(), 6u * 3 + 7);
    EXPECT_EQ(Sum(w), 11 * 3 + 13);
    EXPECT_EQ(std::vector<int>(w.begin(), w.begin() + 6), (std::vector<int>{2, 1, 1, 2, 1, 4}));  // start B
    EXPECT_EQ(std::vector<int>(w.end() - 7, w.end()), (std::vector<int>{2, 3, 3, 1, 1, 1, 2}));   // stop
    seen.insert(std::vector<int>(w.begin() + 6, w.begin() + 12));
  }
  EXPECT_EQ(seen.size(), 96u);
}

TEST(BarcodeCore, Code128ReplacesCharactersOutsidePrintableAscii) {
  EXPECT_TRUE(Code128Widths("").empty());
  EXPECT_EQ(Code128Widths("caf\xC3\xA9"), Code128Widths("caf?"));  // e acute, code 233
  EXPECT_EQ(Code128Widths("a\tb"), Code128Widths("a?b"));
  EXPECT_EQ(Code128Widths("\xF0\x9F\x98\x80"), Code128Widths("??"));  // two UTF-16 units
  EXPECT_EQ(Sum(Code128Widths("FMX-12345")), 11 * 11 + 13);
}

TEST(BarcodeCore, Code39SkipsInvalidCharactersAndCountsModules) {
  EXPECT_EQ(Code39Widths("ab*c"), Code39Widths("ABC"));
  EXPECT_EQ(Code39Widths("A\xC3\xA9!B"), Code39Widths("AB"));
  EXPECT_EQ(Sum(Code39Widths("ABC-39")), 15 + 16 * 6 + 15 + 1);
  // No data characters: start, gap, stop; the start begins bar 1, space 1, bar 1, space 3.
  const std::vector<int> empty = Code39Widths("");
  EXPECT_EQ(Sum(empty), 31);
  ASSERT_EQ(empty.size(), 19u);
  EXPECT_EQ(std::vector<int>(empty.begin(), empty.begin() + 10), (std::vector<int>{1, 3, 1, 1, 3, 1, 3, 1, 1, 1}));
  // Three wide elements in every character.
  const std::string all = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
  const std::vector<int> w = Code39Widths(all);
  for (size_t ch = 0; ch < all.size() + 2; ++ch) {
    const size_t at = ch * 10;
    int wide = 0;
    for (size_t k = 0; k < 9; ++k) wide += w[at + k] == 3;
    EXPECT_EQ(wide, 3) << "character " << ch;
  }
}

TEST(BarcodeCore, EanCheckDigitsPaddingAndTruncation) {
  EXPECT_EQ(EAN13CheckDigit("590123412345"), 7);
  EXPECT_EQ(EAN13CheckDigit("003600029145"), 2);
  EXPECT_EQ(EAN13CheckDigit("400638133393"), 1);
  EXPECT_EQ(EAN8CheckDigit("9638507"), 4);
  EXPECT_EQ(EAN8CheckDigit("5512345"), 7);

  const std::string full = EAN13Modules("5901234123457");
  ASSERT_EQ(full.size(), 95u);
  EXPECT_EQ(EAN13Modules("590123412345"), full);           // check digit computed
  EXPECT_EQ(EAN13Modules("590-1234-12345-7 x"), full);     // non-digits dropped
  EXPECT_EQ(EAN13Modules("59012341234579999"), full);      // first 13 digits
  EXPECT_NE(EAN13Modules("5901234123450"), full);          // 13th digit taken as given
  EXPECT_EQ(EAN13Modules("59012341234"), "");              // too short
  EXPECT_EQ(full.substr(0, 3), "101");
  EXPECT_EQ(full.substr(45, 5), "01010");
  EXPECT_EQ(full.substr(92), "101");
  // First digit 5 = LGGLLG: digit 9 in L, digit 0 in G, digit 1 in G.
  EXPECT_EQ(full.substr(3, 7), "0001011");
  EXPECT_EQ(full.substr(10, 7), "0100111");
  // Right half: R codes, digit 7 last before the guard.
  EXPECT_EQ(full.substr(85, 7), "1000100");

  const std::string ean8 = EAN8Modules("96385074");
  ASSERT_EQ(ean8.size(), 67u);
  EXPECT_EQ(EAN8Modules("9638507"), ean8);
  EXPECT_EQ(EAN8Modules("963850749"), ean8);
  EXPECT_EQ(EAN8Modules("963850"), "");
}

TEST(BarcodeCore, ItfPadsOddCountsAndInterleavesPairs) {
  EXPECT_EQ(ITFWidths("123"), ITFWidths("0123"));
  EXPECT_EQ(ITFWidths("1-2-3"), ITFWidths("0123"));
  EXPECT_TRUE(ITFWidths("abc").empty());
  const std::vector<int> w = ITFWidths("01");
  // Start, then 0 (00110) as bars interleaved with 1 (10001) as spaces, then stop.
  EXPECT_EQ(w, (std::vector<int>{1, 1, 1, 1, 1, 3, 1, 1, 3, 1, 3, 1, 1, 3, 3, 1, 1}));
}

TEST(BarcodeCore, CodabarStartStopAndSkippedCharacters) {
  const std::vector<int> empty = CodabarWidths("");
  // Start A (0011010), gap, stop D (0001110).
  EXPECT_EQ(empty, (std::vector<int>{1, 1, 3, 3, 1, 3, 1, 1, 1, 1, 1, 3, 3, 3, 1}));
  EXPECT_EQ(CodabarWidths("a1Bx"), CodabarWidths("1"));
  EXPECT_EQ(CodabarWidths("$-:/.+").size(), 15u + 6 * 8);
}

TEST(BarcodeCore, RunsOfEverySymbology) {
  // EAN runs merge equal modules and still cover 95 / 67 modules.
  const std::vector<int> ean = Runs("EAN:5901234123457");
  EXPECT_EQ(Sum(ean), 95);
  EXPECT_EQ(std::vector<int>(ean.begin(), ean.begin() + 3), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(Runs("EAN:590123412345"), ean);
  EXPECT_EQ(Runs("UPCA:036000291452"), Runs("EAN:0036000291452"));
  EXPECT_EQ(Sum(Runs("EAN8:9638507")), 67);
  EXPECT_EQ(Runs("FMX-12345"), Code128Widths("FMX-12345"));
  EXPECT_EQ(Runs("C39:ABC"), Code39Widths("ABC"));
  EXPECT_EQ(Runs("ITF:123"), ITFWidths("123"));
  EXPECT_EQ(Runs("CBR:40156"), CodabarWidths("40156"));
  EXPECT_EQ(Runs("C39:"), Code39Widths(""));  // start, gap and stop
  EXPECT_EQ(Runs("CBR:"), CodabarWidths(""));

  for (const char* nothing : {"", "EAN:123", "EAN8:12", "UPCA:12345", "ITF:", "ITF:abc"}) {
    SCOPED_TRACE(nothing);
    EXPECT_TRUE(Runs(nothing).empty());
  }
}

}  // namespace
}  // namespace korvel
