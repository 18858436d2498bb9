// The JSON Schema of report definitions (docs/report.schema.json) against the examples,
// the loader's keys and what the writer writes; check_schema.py does the checking.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "EveryKeyPage.h"
#include "report/uReportDef.h"
#include "rtl/Exception.h"
#include "support/TestSupport.h"

namespace korvel::test {
namespace {

// A Python interpreter that can import jsonschema (Debian's python3-jsonschema), or "".
std::string JsonSchemaPython() {
  for (const char* candidate : {"/usr/bin/python3", "python3"})
    if (RunProcess({candidate, "-c", "import jsonschema"}).ExitCode == 0) return candidate;
  return {};
}

TEST(ReportSchema, ValidatesExamplesAndWrittenFilesAndNamesEveryKeyTheLoaderReads) {
  const std::string python = JsonSchemaPython();
  if (python.empty()) GTEST_SKIP() << "python3-jsonschema is needed (scripts/install-deps.sh installs it)";
  TempDir dir;
  // What the writer writes is valid too.
  PageWithEveryKey()->SaveToFile(dir.File("written.json"));
  const ProcessResult r =
      RunProcess({python, SourceDir() + "/tests/report/check_schema.py", SourceDir(), dir.File("written.json")});
  EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  EXPECT_NE(r.Out.find(", 0 problems\n"), std::string::npos) << r.Out;
}

std::string Element(const std::string& keys) {
  return R"({"version":"2.0","bands":[{"type":"Title","elements":[{)" + keys + "}]}]}";
}

// Limits the loader enforces, each case accepted by both the schema and the loader or refused
// by both.
TEST(ReportSchema, AcceptsAndRefusesWhatTheLoaderDoes) {
  const std::string python = JsonSchemaPython();
  if (python.empty()) GTEST_SKIP() << "python3-jsonschema is needed (scripts/install-deps.sh installs it)";
  struct TCase {
    const char* What;
    std::string Doc;
    bool Accepted;
  };
  const std::vector<TCase> cases = {
      {"a table of 1000 rows", Element(R"("type":"Table","rows":1000,"cols":1000)"), true},
      {"a table of 1000.5 rows (rounds to 1000)", Element(R"("type":"Table","rows":1000.5)"), true},
      {"a table of 1001 rows", Element(R"("type":"Table","rows":1001)"), false},
      {"a table of 1001 columns", Element(R"("type":"Table","cols":1001)"), false},
      {"rows 1001 on a label, which has no rows", Element(R"("type":"Label","rows":1001)"), true},
      {"width 3.4e38", Element(R"("width":3.4e38)"), true},
      {"width 1e39", Element(R"("width":1e39)"), false},
      {"left -1e39", Element(R"("left":-1e39)"), false},
      {"a column width 1e39", Element(R"("type":"Table","colWidths":[1,1e39])"), false},
      {"band height 1e39", R"({"version":"2.0","bands":[{"type":"Title","height":1e39}]})", false},
      {"minDetailLines 1e39", R"({"version":"2.0","bands":[{"type":"GroupHeader","minDetailLines":1e39}]})", false},
      {"page width 2147483647", R"({"version":"2.0","page":{"width":2147483647}})", true},
      {"page width 2147483648", R"({"version":"2.0","page":{"width":2147483648}})", false},
      {"page width 1e39", R"({"version":"2.0","page":{"width":1e39}})", false},
      {"page margin 1e39", R"({"version":"2.0","page":{"margin":1e39}})", false},
      {"two data sources", R"({"version":"2.0","dataSources":[{"name":"A"},{"name":"a"}]})", true},
      {"a data source listed twice", R"({"version":"2.0","dataSources":[{"name":"A"},{"name":"A"}]})", false},
  };

  TempDir dir;
  std::vector<std::string> args = {python, SourceDir() + "/tests/report/check_schema.py", "--verdicts", SourceDir()};
  for (size_t i = 0; i < cases.size(); ++i) {
    args.push_back(dir.File("case" + std::to_string(i) + ".json"));
    std::ofstream(args.back()) << cases[i].Doc;
  }
  const ProcessResult r = RunProcess(args);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  std::istringstream verdicts(r.Out);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::string verdict;
    ASSERT_TRUE(std::getline(verdicts, verdict)) << r.Out;
    EXPECT_EQ(verdict, c.Accepted ? "valid" : "invalid") << "schema, " << c.Doc;
    std::string error;
    try {
      TReportPage page;
      page.LoadFromString(c.Doc);
    } catch (const Exception& e) {
      error = e.what();
    }
    EXPECT_EQ(error.empty(), c.Accepted) << "loader, " << c.Doc << ": " << error;
  }
}

// A name listed twice with different fields: JSON Schema cannot compare one key across the
// items of an array, so the loader refuses it alone and the schema's description says so.
TEST(ReportSchema, RepeatedDataSourceNameIsTheLoadersToRefuse) {
  TReportPage page;
  try {
    page.LoadFromString(R"({"version":"2.0","dataSources":[{"name":"A","fields":["x"]},{"name":"A"}]})");
    ADD_FAILURE() << "a repeated data source name loads";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Data source \"A\" is listed twice in \"dataSources\"");
  }
  const std::string schema = ReadFile(SourceDir() + "/docs/report.schema.json");
  EXPECT_NE(schema.find(R"(the loader refuses a name listed twice (Data source \"NAME\" is listed twice in \"dataSources\"))"),
            std::string::npos);
  EXPECT_NE(schema.find("\"uniqueItems\": true"), std::string::npos);
}

}  // namespace
}  // namespace korvel::test
