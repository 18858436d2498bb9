// The JSON Schema of report definitions (docs/report.schema.json) against the examples,
// the loader's keys and what the writer writes; check_schema.py does the checking.

#include <gtest/gtest.h>

#include <string>

#include "EveryKeyPage.h"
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

}  // namespace
}  // namespace korvel::test
