#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace korvel::test {
namespace {

TEST(CheckCommand, SummarisesABundledExample) {
  const ProcessResult r = RunProcess({KorvelBin(), "check", SourceDir() + "/examples/sales-listing.json"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("report definition version 2.0"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("page 595 x 842 pt, margins top 28, bottom 28, left 36, right 36"), std::string::npos);
  EXPECT_NE(r.Out.find("6 bands"), std::string::npos);
  EXPECT_NE(r.Out.find("GroupHeader    height 20     data source Sales        1 element\n"), std::string::npos)
      << r.Out;
}

TEST(CheckCommand, OlderLayoutBecomesOneMasterBand) {
  const ProcessResult r = RunProcess({KorvelBin(), "check", SourceDir() + "/examples/legacy-label.json"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("version 1.0"), std::string::npos);
  EXPECT_NE(r.Out.find("MasterData     height 150    data source -            3 elements"), std::string::npos)
      << r.Out;
}

TEST(CheckCommand, ErrorsAreOneLineNamingTheFile) {
  TempDir dir;
  WriteFile(dir.File("broken.json"), "{\"bands\": [");
  WriteFile(dir.File("wrong.json"), R"({"version":"2.0","bands":[{"type":"Title","elements":[{"name":"L","cells":3}]}]})");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string err;
  } cases[] = {
      {{"check", dir.File("broken.json")}, 1, "korvel check: " + dir.File("broken.json") + ", line 1, column 12: Invalid report data\n"},
      {{"check", dir.File("wrong.json")}, 1,
       "korvel check: " + dir.File("wrong.json") + ": band 1 (Title): element 1 \"L\": \"cells\" must be an array\n"},
      {{"check", dir.File("missing.json")}, 1, "missing.json"},
      {{"check"}, 2, "Usage: korvel check REPORT.json"},
      {{"check", "a.json", "b.json"}, 2, "expects one report file"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {KorvelBin()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ProcessResult r = RunProcess(argv);
    EXPECT_EQ(r.ExitCode, c.exitCode) << r.Err;
    EXPECT_NE(r.Err.find(c.err), std::string::npos) << r.Err;
    EXPECT_EQ(r.Out, "");
  }
}

}  // namespace
}  // namespace korvel::test
