// Paragraph levels and line order against Unicode's own bidi test files (Debian's
// unicode-data package): every case of BidiTest.txt and BidiCharacterTest.txt.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "text/uBidi.h"

namespace korvel {
namespace {

// Both test files are read from this one directory; each test stops at its ASSERT when its file
// cannot be opened.
const char* const kUnicodeDir = "/usr/share/unicode/";

// Splits at every Sep and keeps empty fields, so the field counts checked below are exact.
std::vector<std::string> Split(const std::string& S, char Sep) {
  std::vector<std::string> out;
  std::string item;
  std::istringstream in(S);
  while (std::getline(in, item, Sep)) out.push_back(item);
  // getline yields nothing after a trailing separator, so without this "a;b;" would give two
  // fields instead of three, the last one empty.
  if (!S.empty() && S.back() == Sep) out.emplace_back();
  return out;
}

// Whitespace-separated words; a blank field gives an empty vector, e.g. an empty order.
std::vector<std::string> Words(const std::string& S) {
  std::vector<std::string> out;
  std::istringstream in(S);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Levels ("x": no level) and order expected for one case; an empty string when the
// paragraph gives exactly these, else what differs.
std::string Check(const std::u32string& Text, TTextDirection Dir, int ParaLevel,
                  const std::vector<std::string>& Levels, const std::vector<std::string>& Order) {
  // The whole text is laid out as one line from index 0; a negative ParaLevel skips the
  // paragraph-level check, which BidiTest.txt cases pass because they carry no level.
  const TBidiParagraph para(Text, Dir);
  if (ParaLevel >= 0 && para.BaseLevel() != ParaLevel) return "paragraph level " + std::to_string(para.BaseLevel());
  const TBidiLine line = para.Line(0, Text.size());
  // Entries "x" carry no level and are skipped; comparison stops at the shorter of the two lists.
  for (std::size_t i = 0; i < Levels.size() && i < line.Levels.size(); ++i) {
    if (Levels[i] == "x") continue;
    if (std::to_string(line.Levels[i]) != Levels[i])
      return "level of " + std::to_string(i) + " is " + std::to_string(line.Levels[i]);
  }
  std::string got;
  // Order is compared as space-joined text, so line.Order {2, 1, 0} matches "2 1 0" from the file;
  // two empty orders both give "" and pass.
  for (std::size_t k : line.Order) got += (got.empty() ? "" : " ") + std::to_string(k);
  std::string want;
  for (const std::string& k : Order) want += (want.empty() ? "" : " ") + k;
  if (got != want) return "order " + got;
  return {};
}

struct TTally {
  std::size_t Cases = 0, Failed = 0;
  std::string First;
  // Every case is counted, but only the first 10 failures are written to First, so the message
  // stays short while Failed still counts them all.
  void Add(const std::string& Problem, const std::string& Where) {
    ++Cases;
    if (Problem.empty()) return;
    if (++Failed <= 10) First += Where + ": " + Problem + "\n";
  }
};

TEST(BidiConformance, BidiTestTxt) {
  std::ifstream in(std::string(kUnicodeDir) + "BidiTest.txt");
  ASSERT_TRUE(in) << "BidiTest.txt is missing (Debian package unicode-data)";
  // One sample character stands for each bidi class name in the file; sample.at throws on a class
  // missing from this map.
  const std::map<std::string, char32_t> sample = {
      {"L", U'a'},      {"R", 0x05D0},    {"AL", 0x0627},   {"EN", U'1'},     {"ES", U'+'},
      {"ET", U'#'},     {"AN", 0x0660},   {"CS", U','},     {"NSM", 0x0300},  {"BN", 0x00AD},
      {"B", 0x2029},    {"S", U'\t'},     {"WS", U' '},     {"ON", U'!'},     {"LRE", 0x202A},
      {"LRO", 0x202D},  {"RLE", 0x202B},  {"RLO", 0x202E},  {"PDF", 0x202C},  {"LRI", 0x2066},
      {"RLI", 0x2067},  {"FSI", 0x2068},  {"PDI", 0x2069}};
  std::vector<std::string> levels, order;
  TTally tally;
  std::size_t lineNo = 0;
  for (std::string row; std::getline(in, row);) {
    ++lineNo;
    if (row.empty() || row[0] == '#') continue;
    // rfind at position 0 is a prefix test; 8 and 9 are the prefix lengths, and the parsed values
    // apply to every case line until the next such line.
    if (row.rfind("@Levels:", 0) == 0) {
      levels = Words(row.substr(8));
      continue;
    }
    if (row.rfind("@Reorder:", 0) == 0) {
      order = Words(row.substr(9));
      continue;
    }
    const std::vector<std::string> fields = Split(row, ';');
    ASSERT_EQ(fields.size(), 2u) << "line " << lineNo;
    std::u32string text;
    for (const std::string& cls : Words(fields[0])) text += sample.at(cls);
    // The second field is a bitset of paragraph directions: 1 auto, 2 LTR, 4 RTL, so 7 runs the
    // case three times, each tallied separately.
    const int set = std::stoi(fields[1]);
    const std::pair<int, TTextDirection> dirs[] = {
        {1, TTextDirection::Auto}, {2, TTextDirection::Ltr}, {4, TTextDirection::Rtl}};
    for (const auto& [bit, dir] : dirs)
      if (set & bit)
        tally.Add(Check(text, dir, -1, levels, order),
                  "line " + std::to_string(lineNo) + " (" + fields[0] + ", direction bit " + std::to_string(bit) + ")");
  }
  // Fails on a file that opens but yields no cases.
  EXPECT_GT(tally.Cases, 0u);
  EXPECT_EQ(tally.Failed, 0u) << tally.First;
}

TEST(BidiConformance, BidiCharacterTestTxt) {
  std::ifstream in(std::string(kUnicodeDir) + "BidiCharacterTest.txt");
  ASSERT_TRUE(in) << "BidiCharacterTest.txt is missing (Debian package unicode-data)";
  TTally tally;
  std::size_t lineNo = 0;
  for (std::string row; std::getline(in, row);) {
    ++lineNo;
    if (row.empty() || row[0] == '#') continue;
    const std::vector<std::string> fields = Split(row, ';');
    ASSERT_EQ(fields.size(), 5u) << "line " << lineNo;
    std::u32string text;
    // Field 0 holds hex code points, e.g. "05D0 0020" gives U+05D0 then a space.
    for (const std::string& cp : Words(fields[0])) text += static_cast<char32_t>(std::stoul(cp, nullptr, 16));
    const int dir = std::stoi(fields[1]);
    // Field 1 maps 0 to LTR, 1 to RTL and anything else to auto; field 2 is the expected paragraph
    // level, always checked here because it is non-negative.
    const TTextDirection d = dir == 0 ? TTextDirection::Ltr : dir == 1 ? TTextDirection::Rtl : TTextDirection::Auto;
    tally.Add(Check(text, d, std::stoi(fields[2]), Words(fields[3]), Words(fields[4])),
              "line " + std::to_string(lineNo));
  }
  EXPECT_GT(tally.Cases, 0u);
  EXPECT_EQ(tally.Failed, 0u) << tally.First;
}

}  // namespace
}  // namespace korvel
