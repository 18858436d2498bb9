/*
 * Checks ParseDesignerArgs on accepted and rejected argument lists, then starts the built designer
 * binary to check its help output and exit codes. Parsing is tested in-process, and only the
 * Program test starts a separate process.
 */
#include <gtest/gtest.h>

#include "designer/DesignCommandLine.h"
#include "rtl/Exception.h"
#include "support/TestSupport.h"

namespace korvel::designer {
namespace {

// The forms `korvel design` starts the designer with, and --data.
TEST(DesignerCommandLine, Forms) {
  TDesignerArgs a = ParseDesignerArgs({"/r/invoice.json", "/ds:/opt/k/datasources.json"});
  EXPECT_EQ(a.Report, "/r/invoice.json");
  EXPECT_EQ(a.DataSourcesJson, "/opt/k/datasources.json");
  EXPECT_FALSE(a.Preview);
  a = ParseDesignerArgs({"/ds:/opt/k/datasources.json"});
  EXPECT_EQ(a.Report, "");
  a = ParseDesignerArgs({"/r/invoice.json", "/preview"});
  EXPECT_TRUE(a.Preview);
  // In "--data==d.json" the value after "--data=" is "=d.json", and the empty text before its "="
  // becomes an empty source name, giving {"", "d.json"}.
  a = ParseDesignerArgs({"--data", "Sales=s.csv", "--data==d.json", "r.json"});
  ASSERT_EQ(a.Data.size(), 2u);
  EXPECT_EQ(a.Data[0], (std::pair<std::string, std::string>{"Sales", "s.csv"}));
  EXPECT_EQ(a.Data[1], (std::pair<std::string, std::string>{"", "d.json"}));
  EXPECT_TRUE(ParseDesignerArgs({"--help"}).Help);
  // "--" ends option parsing, so an argument with a leading dash is read as the report path.
  EXPECT_EQ(ParseDesignerArgs({"--", "-odd.json"}).Report, "-odd.json");
}

TEST(DesignerCommandLine, Errors) {
  const std::vector<std::vector<std::string>> bad = {
      {"--bogus"}, {"a.json", "b.json"}, {"--data"}, {"--data", "nosource"}, {"--data", "X="}, {"/ds:"}};
  // Streaming args[0] names which list failed to throw.
  for (const auto& args : bad) EXPECT_THROW(ParseDesignerArgs(args), Exception) << args[0];
}

// The program itself: --help and a wrong command line, without a window.
TEST(DesignerCommandLine, Program) {
  const auto help = test::RunProcess({DRAFTSMITH_BIN, "--help"});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_NE(help.Out.find("/ds:"), std::string::npos);
  const auto wrong = test::RunProcess({DRAFTSMITH_BIN, "--bogus"});
  // An unknown option exits with 2, unlike the 0 from --help.
  EXPECT_EQ(wrong.ExitCode, 2);
  EXPECT_NE(wrong.Err.find("unknown option \"--bogus\""), std::string::npos) << wrong.Err;
}

}  // namespace
}  // namespace korvel::designer
