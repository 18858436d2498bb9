// Line breaks and control characters of canvas texts, byte by byte in UTF-8.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/uRptTextLines.h"

namespace korvel {
namespace {

using Strings = std::vector<std::string>;

TEST(RptTextLines, BreaksAndControlCharacters) {
  struct Case {
    std::string text;
    Strings lines;       // SplitTextLines
    std::string clean;   // WithoutControlChars of the whole text
  };
  const std::vector<Case> cases = {
      {"", {""}, ""},
      {"plain \xC3\xA7", {"plain \xC3\xA7"}, "plain \xC3\xA7"},
      {"a\r\nb", {"a", "b"}, "ab"},
      {"a\n\rb", {"a", "", "b"}, "ab"},  // LF CR is two breaks
      {"a\r\r\n", {"a", "", ""}, "a"},
      {"a\x0B" "b\x0C", {"a", "b", ""}, "ab"},
      {"a\xC2\x85" "b", {"a", "b"}, "ab"},                      // NEL
      {"a\xE2\x80\xA8" "b\xE2\x80\xA9", {"a", "b", ""}, "a\xE2\x80\xA8" "b\xE2\x80\xA9"},
      {std::string("\tx\0y\x1F\x7F\xC2\x80\xC2\x9F", 10), {std::string("\tx\0y\x1F\x7F\xC2\x80\xC2\x9F", 10)}, " xy"},
      // No-break space, an ellipsis and truncated sequences at the end stay as they are.
      {"a\xC2\xA0" "b\xE2\x80\xA6\xE2\x80", {"a\xC2\xA0" "b\xE2\x80\xA6\xE2\x80"}, "a\xC2\xA0" "b\xE2\x80\xA6\xE2\x80"},
      {"x\xC2", {"x\xC2"}, "x\xC2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitTextLines(c.text), c.lines) << c.text;
    EXPECT_EQ(HasLineBreak(c.text), c.lines.size() > 1) << c.text;
    EXPECT_EQ(WithoutControlChars(c.text), c.clean) << c.text;
  }
}

}  // namespace
}  // namespace korvel
