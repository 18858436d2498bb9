// docs/robustness.md answers "what happens with this bad input" by naming the test that shows
// it. Every test it names must exist, or the table promises something nothing checks.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "support/TestSupport.h"

namespace korvel::test {
namespace {

std::set<std::string> TestsInTheSuite() {
  std::set<std::string> names;
  const std::regex test(R"(^TEST(?:_F|_P)?\((\w+),\s*(\w+)\))", std::regex::multiline);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(SourceDir() + "/tests")) {
    if (entry.path().extension() != ".cpp") continue;
    const std::string text = ReadFile(entry.path().string());
    for (std::sregex_iterator it(text.begin(), text.end(), test), end; it != end; ++it)
      names.insert((*it)[1].str() + "." + (*it)[2].str());
  }
  return names;
}

TEST(RobustnessDoc, EveryTestTheTableNamesExists) {
  const std::set<std::string> tests = TestsInTheSuite();
  const std::string doc = ReadFile(SourceDir() + "/docs/robustness.md");
  // Table rows name tests as `Suite.Test`; "Suite.Test" in the prose is the pattern itself.
  const std::regex named(R"(`([A-Z]\w+\.[A-Z]\w+)`)");
  int rows = 0;
  for (std::sregex_iterator it(doc.begin(), doc.end(), named), end; it != end; ++it) {
    const std::string name = (*it)[1].str();
    if (name == "Suite.Test") continue;
    ++rows;
    EXPECT_TRUE(tests.count(name)) << "docs/robustness.md names " << name << ", which is no test";
  }
  EXPECT_GT(rows, 0) << "no test names found: has the table's format changed?";
}

}  // namespace
}  // namespace korvel::test
