/*
 * Tests splitting and quoting parameter strings by the Windows command-line rules, starting a
 * program with those arguments in a working folder, error reports and the process-information
 * helpers. The program starts without a shell and without waiting. A fake program written by the
 * test waits while its hold file exists, then records the arguments and working folder it
 * received. The test reads that record back.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ProcessInfo.h"
#include "platform/ShellStart.h"
#include "rtl/Exception.h"
#include "support/FakeDesigner.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

using test::TempDir;

// Backslashes count only before a quote. 2n backslashes and a quote give n backslashes and toggle
// quoting, while 2n+1 give n and a literal quote, so a\\\"b becomes a\"b. Inside quotes "" is a
// literal quote, and an unclosed quote runs to the end.
TEST(ShellStart, SplitsParametersByTheWindowsCommandLineRules) {
  struct Case {
    const char* params;
    std::vector<std::string> args;
  } cases[] = {
      {"", {}},
      {"   \t ", {}},
      {R"("C:\x y\r.json")", {R"(C:\x y\r.json)"}},
      {R"(/ds:"C:\x y\datasources.json")", {R"(/ds:C:\x y\datasources.json)"}},
      {R"("C:\r e.json" /ds:"C:\x y\datasources.json")", {R"(C:\r e.json)", R"(/ds:C:\x y\datasources.json)"}},
      {R"("r.json" /preview)", {"r.json", "/preview"}},
      {"a  b\tc", {"a", "b", "c"}},
      {R"("")", {""}},
      {R"(a "" b)", {"a", "", "b"}},
      {R"("say ""hi""")", {R"(say "hi")"}},
      {R"(a\\\"b)", {R"(a\"b)"}},
      {R"("a\\" b)", {R"(a\)", "b"}},
      {R"(a\\b c\)", {R"(a\\b)", R"(c\)"}},
      {R"(\"x\")", {R"("x")"}},
      {R"("unclosed arg)", {"unclosed arg"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitWindowsParameters(c.params), c.args) << c.params;
}

TEST(ShellStart, StartsWithArgumentsAndWorkingFolderWithoutWaiting) {
  TempDir dir;
  const std::string fake = dir.File("bin/Draftsmith.exe");
  test::WriteFakeDesigner(fake);
  std::filesystem::create_directories(dir.File("work folder"));
  // The fake waits while the hold file exists: returning at all shows no waiting.
  test::WriteFile(fake + ".hold", "");
  // One quote starts mid-argument. $HOME, ";" and backquotes would change if a shell read the
  // text.
  ShellOpen(fake, R"("C:\r e.json" /ds:"it's $HOME; `x`")", dir.File("work folder"));
  // There is no record while the hold file exists, so ShellOpen returned before the program could
  // finish.
  EXPECT_FALSE(std::filesystem::exists(test::RecordFile(fake)));
  std::filesystem::remove(fake + ".hold");

  const auto record = test::WaitForRecord(fake);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->WorkDir, test::PhysicalPath(dir.File("work folder")));
  // No shell read the text: quotes, $ and backquotes arrive as they were written.
  EXPECT_EQ(record->Args, (std::vector<std::string>{R"(C:\r e.json)", "/ds:it's $HOME; `x`"}));
}

TEST(ShellStart, FailuresNameTheProgramOrFolder) {
  TempDir dir;
  const std::string fake = dir.File("Draftsmith.exe");
  test::WriteFakeDesigner(fake);
  try {
    // A missing program and a missing working folder each throw with that name in the message.
    StartProgram(dir.File("missing.exe"), {}, dir.Path());
    FAIL() << "no error for a missing program";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("missing.exe"), std::string::npos) << e.what();
  }
  try {
    StartProgram(fake, {}, dir.File("no such folder"));
    FAIL() << "no error for a missing working folder";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("no such folder"), std::string::npos) << e.what();
  }
  // The fake never ran in either case.
  EXPECT_FALSE(std::filesystem::exists(test::RecordFile(fake)));
}

TEST(ProcessInfo, ProgramFolderAndModuleAreThisTestProgram) {
  const std::string folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  // The folder ends with '/', so a file name can be appended directly, as with "test_platform".
  EXPECT_EQ(folder.back(), '/');
  EXPECT_TRUE(std::filesystem::exists(folder + "test_platform"));
  // The module holding ProgramFolder lies in that same folder.
  const std::string module = ModuleFileName(reinterpret_cast<const void*>(&ProgramFolder));
  EXPECT_EQ(std::filesystem::path(module).parent_path().string() + "/", folder);
  test::ScopedEnv env("KORVEL_TEST_VALUE", "a b");
  EXPECT_EQ(GetEnvironmentVariable("KORVEL_TEST_VALUE"), "a b");
  test::ScopedEnv unset("KORVEL_TEST_VALUE", nullptr);
  // An unset variable reads as an empty string.
  EXPECT_EQ(GetEnvironmentVariable("KORVEL_TEST_VALUE"), "");
}

}  // namespace
}  // namespace korvel

namespace korvel {
namespace {

TEST(ShellStart, QuotedArgumentsSplitBackUnchanged) {
  struct Case {
    const char* arg;
    const char* quoted;
  } cases[] = {
      {R"(C:\x y\datasources.json)", R"("C:\x y\datasources.json")"},
      {"/tmp/r e.json", R"("/tmp/r e.json")"},
      {"", R"("")"},
      {R"(a"b)", R"("a\"b")"},
      {R"(a\"b)", R"("a\\\"b")"},
      {R"(C:\dir\)", R"("C:\dir\\")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuoteWindowsArgument(c.arg), c.quoted);
    EXPECT_EQ(SplitWindowsParameters(std::string("/ds:") + QuoteWindowsArgument(c.arg) + " x"),
              (std::vector<std::string>{std::string("/ds:") + c.arg, "x"}));
  }
}

}  // namespace
}  // namespace korvel
