#include <gtest/gtest.h>

#include "rtl/Utf8.h"

namespace korvel {
namespace {

TEST(Utf8, RoundTripsThroughUtf16AndUtf32) {
  const std::string text = "Aç Ğ€😀";
  EXPECT_EQ(Utf8ToUtf32(text), U"Aç Ğ€😀");
  const std::u16string u16 = Utf8ToUtf16(text);
  EXPECT_EQ(u16, u"Aç Ğ€😀");
  EXPECT_EQ(u16.size(), 7u);  // the emoji is a surrogate pair
  EXPECT_EQ(Utf16Length(text), 7u);
  EXPECT_EQ(Utf16ToUtf8(u16), text);
  EXPECT_EQ(Utf32ToUtf8(U"Aç Ğ€😀"), text);
}

TEST(Utf8, MalformedInputBecomesReplacementCharacters) {
  struct Case {
    std::string in;
    std::u32string out;
  } cases[] = {
      {"\x80", U"\uFFFD"},             // stray continuation byte
      {"\xC0\xAF", U"\uFFFD\uFFFD"},   // overlong form: both bytes rejected
      {"\xE2\x82", U"\uFFFD"},         // truncated at the end
      {"\xED\xA0\x80", U"\uFFFD"},     // encoded surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD"}, // above U+10FFFF
      {"a\xE2(b", U"a\uFFFD(b"},       // truncated in the middle keeps what follows
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToUtf32(c.in), c.out) << c.in;
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(Utf8, ToValidUtf8ReplacesWhatTheDecoderReplaces) {
  const std::string cases[] = {"", "plain ASCII", "Aç Ğ€😀 \xEF\xBF\xBD", "caf\xE9", "\xC0\xAF", "a\xE2(b",
                               "\xED\xA0\x80x", "\xF4\x90\x80\x80", "x\x80"};
  for (const std::string& in : cases) {
    const std::string out = ToValidUtf8(in);
    EXPECT_EQ(Utf8ToUtf32(out), Utf8ToUtf32(in)) << in;
    EXPECT_EQ(Utf32ToUtf8(Utf8ToUtf32(in)), out) << in;
  }
  EXPECT_EQ(ToValidUtf8("M\xFCller"), "M\uFFFDller");
}

}  // namespace
}  // namespace korvel
