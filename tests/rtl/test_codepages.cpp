#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "rtl/CodePages.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

// Every byte of every built-in code page decodes as Python's codecs (the Unicode
// Consortium's mapping tables) decode it; undefined bytes give U+FFFD.
TEST(CodePages, AgreeWithPythonCodecs) {
  if (!test::HaveProgram("python3")) GTEST_SKIP() << "python3 missing";
  const char* script = R"(
for cp in (874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258):
    out = []
    for b in range(256):
        try:
            out.append(ord(bytes([b]).decode('cp%d' % cp)))
        except UnicodeDecodeError:
            out.append(0xFFFD)
    print(cp, *out)
)";
  const test::ProcessResult r = test::RunProcess({"python3", "-c", script});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  std::istringstream in(r.Out);
  int codePage = 0, pages = 0;
  while (in >> codePage) {
    ++pages;
    EXPECT_TRUE(IsKnownCodePage(codePage)) << codePage;
    for (int b = 0; b < 256; ++b) {
      unsigned expected = 0;
      in >> expected;
      EXPECT_EQ(static_cast<unsigned>(CodePageChar(codePage, static_cast<unsigned char>(b))), expected)
          << "code page " << codePage << " byte " << b;
    }
  }
  EXPECT_EQ(pages, 10);
}

}  // namespace
}  // namespace korvel
