// The limits of a run on the command line (--max-pages, --timeout, --max-memory): one
// line naming the limit and its option, exit status 1, and no output file.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

namespace korvel::test {
namespace {

// Three orders a page.
const char* const kOrdersReport = R"({"version": "2.0",
  "page": {"width": 300, "height": 200, "margin": 10},
  "bands": [
    {"type": "MasterData", "height": 50, "elements": [
      {"type": "Label", "left": 0, "top": 0, "width": 250, "height": 20, "text": "[customer] owes [amount]",
       "fontName": "Liberation Sans"}]},
    {"type": "PageFooter", "height": 20, "elements": [
      {"type": "Label", "left": 0, "top": 0, "width": 250, "height": 20, "text": "Page [PageNo] of [TotalPages]",
       "fontName": "Liberation Sans"}]}
  ]})";

// Runs the korvel binary with --max-pages, --timeout and --max-memory and checks that each limit
// ends the run with exit status 1, a single stderr line naming the limit and its option, nothing
// on stdout, and an unchanged folder. Listing returns a sorted directory listing; comparing it
// before and after each run shows that no output or temporary file was left behind. The fixture
// writes a report with three orders a page and "Page N of M" footers, plus 60000 orders as CSV and
// as JSON, so a full render makes 20000 pages. Another test checks that a failed run leaves an
// earlier output file untouched in a folder that accepts no new files. The last test checks that
// malformed limits are usage errors with status 2.
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Each test gets a fresh TempDir holding orders.json, orders.csv and orders-data.json.
class BudgetCli : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir.File("orders.json"), kOrdersReport);
    // 60000 orders (20000 pages), about 2.5 MB of text.
    std::string csv = "customer,amount\n";
    // Row i reads, for example, "Customer number 7 of the city,7.25", giving one distinct customer
    // and amount per row.
    for (int i = 0; i < 60000; ++i) csv += "Customer number " + std::to_string(i) + " of the city," + std::to_string(i) + ".25\n";
    WriteFile(dir.File("orders.csv"), csv);
    // The same orders as JSON, whose rows are kept in memory (a CSV file's are read from
    // the file as they are visited).
    std::string json = "[";
    // A comma is written before every object except the first, so the array stays valid JSON.
    for (int i = 0; i < 60000; ++i)
      json += std::string(i ? "," : "") + "{\"customer\": \"Customer number " + std::to_string(i) +
              " of the city\", \"amount\": " + std::to_string(i) + ".25}";
    WriteFile(dir.File("orders-data.json"), json + "]");
  }
  // Puts the binary's path in front of args and runs it, returning the exit code and both streams.
  ProcessResult Korvel(std::vector<std::string> args) {
    args.insert(args.begin(), KorvelBin());
    return RunProcess(args);
  }

  TempDir dir;
};

// Each case runs in the same folder, and the listing taken before the first run is compared after
// every case. This shows that no case, including an earlier one, left out.pdf or a temporary file
// behind.
TEST_F(BudgetCli, EachLimitEndsTheRunWithOneLineAndNoOutputFile) {
  const std::string report = dir.File("orders.json"), data = "=" + dir.File("orders.csv");
  const std::string out = dir.File("out.pdf");
  const std::vector<std::string> before = Listing(dir.Path());
  // Err is either the exact stderr text or a pattern in which each "..." stands for any text.
  const struct {
    std::vector<std::string> Args;
    std::string Err;  // the whole line, or its beginning and end around "..."
  } cases[] = {
      {{"render", report, "-o", out, "--data", data, "--max-pages", "5"},
       "korvel render: page limit of 5 pages reached (--max-pages)\n"},
      {{"render", report, "-o", out, "--data", data, "--max-pages=1"},
       "korvel render: page limit of 1 page reached (--max-pages)\n"},
      {{"render", report, "-o", out, "--data", "=" + dir.File("orders-data.json"), "--max-memory", "1"},
       "korvel render: ...: memory limit of 1 MB reached by the data of \"" + dir.File("orders-data.json") +
           "\" (--max-memory)\n"},
      // The whole run takes longer than a millisecond; where it stops varies.
      {{"render", report, "-o", out, "--data", data, "--timeout", "0.001"},
       "korvel render: ...time limit of 0.001 s reached while ... (--timeout)\n"},
      {{"pages", report, "--data", data, "--max-pages", "5"},
       "korvel pages: page limit of 5 pages reached (--max-pages)\n"},
      {{"droid", report, "-o", out, "--data", data, "--max-pages", "5"},
       "korvel droid: PDF error: page limit of 5 pages reached (--max-pages)\n"},
  };
  for (const auto& c : cases) {
    // Traces the command and its last argument, a pair that differs for every case.
    SCOPED_TRACE(c.Args[0] + " " + c.Args.back());
    const ProcessResult r = Korvel(c.Args);
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    EXPECT_EQ(r.Out, "");
    // With "...", stderr must start with the part before the first "...", contain the part between
    // two of them anywhere, and end with the part after the last. Together with a count of exactly
    // one newline, this pins the output to one line. For the timeout case, the head is "korvel
    // render: ", the middle "time limit of 0.001 s reached while " and the tail " (--timeout)\n".
    const size_t dots = c.Err.find("...");
    if (dots == std::string::npos) {
      EXPECT_EQ(r.Err, c.Err);
    } else {
      const std::string head = c.Err.substr(0, dots), rest = c.Err.substr(dots + 3);
      const size_t more = rest.find("...");
      EXPECT_EQ(r.Err.rfind(head, 0), 0u) << r.Err;
      if (more != std::string::npos) {
        EXPECT_NE(r.Err.find(rest.substr(0, more)), std::string::npos) << r.Err;
      }
      const std::string tail = more == std::string::npos ? rest : rest.substr(more + 3);
      EXPECT_TRUE(r.Err.size() >= tail.size() && r.Err.compare(r.Err.size() - tail.size(), tail.size(), tail) == 0)
          << r.Err;
      EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    }
    EXPECT_EQ(Listing(dir.Path()), before) << "no output file and no temporary file";
  }

  // Within the limits (and with none) the document is written.
  ProcessResult r = Korvel({"render", report, "-o", out, "--data", "=" + dir.File("orders.csv"), "--max-pages", "20000",
                            "--max-memory", "64", "--timeout", "0"});
  // The page limit equals the 20000 pages the data makes, so reaching the limit exactly still lets
  // the run finish. --timeout 0 is accepted as no time limit, and 64 MB is enough for the CSV
  // data.
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_TRUE(std::filesystem::exists(out));
}

TEST_F(BudgetCli, AFailedRunKeepsTheEarlierOutputOfAFolderThatTakesNoNewFile) {
  // One pass (no page totals), so pages are written before the page limit stops it.
  WriteFile(dir.File("list.json"), R"({"version": "2.0", "page": {"width": 300, "height": 200, "margin": 10},
    "bands": [{"type": "MasterData", "height": 50, "elements": [
      {"type": "Label", "left": 0, "top": 0, "width": 250, "height": 20, "text": "[customer]"}]}]})");
  // The temporary folder is opened to others so that an unprivileged user can reach locked/out.pdf
  // through it.
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  const std::string folder = dir.File("locked"), out = folder + "/out.pdf";
  std::filesystem::create_directory(folder);
  const std::string earlier = "%PDF-1.4 the document of an earlier run\n%%EOF\n";
  // The folder takes no new file but out.pdf may be written: for an unprivileged user
  // when the tests run as root (who may write anywhere), else by making it read-only.
  const bool root = ::geteuid() == 0;
  // As root, the folder's mode would not stop the run, so without setpriv the test cannot build
  // its case.
  if (root && !HaveProgram("setpriv")) GTEST_SKIP() << "setpriv is needed to run as an unprivileged user";
  const auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"render", dir.File("list.json"), "-o", out, "--data", "=" + dir.File("orders.csv")});
    args.insert(args.begin(), KorvelBin());
    // As root, the binary runs under setpriv with another user and group id and no supplementary
    // groups, so it has no root rights in the folder.
    if (root) args.insert(args.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    // Without root, a 0555 folder refuses new files, while the existing out.pdf with mode 0666
    // stays writable.
    if (!root) ::chmod(folder.c_str(), 0555);
    const ProcessResult r = RunProcess(args);
    ::chmod(folder.c_str(), 0755);
    return r;
  };
  WriteFile(out, earlier);
  // Mode 0666 lets the unprivileged user write to the file itself.
  ASSERT_EQ(::chmod(out.c_str(), 0666), 0);
  const ProcessResult failed = run({"--max-pages", "5"});
  EXPECT_EQ(failed.ExitCode, 1) << failed.Err;
  EXPECT_NE(failed.Err.find("korvel render: page limit of 5 pages reached (--max-pages)\n"), std::string::npos)
      << failed.Err;
  // Pages had already been drawn when the limit stopped the run, yet out.pdf still holds the
  // earlier bytes and no other file appeared beside it.
  EXPECT_EQ(ReadFile(out), earlier);
  EXPECT_EQ(Listing(folder), std::vector<std::string>{"out.pdf"});
  // A run that succeeds overwrites it whole.
  const ProcessResult r = run({});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  const std::string pdf = ReadFile(out);
  EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
  // The file must start with %PDF- and have %%EOF within its last 8 bytes, which leaves room for a
  // trailing newline.
  EXPECT_NE(pdf.find("%%EOF", pdf.size() - 8), std::string::npos);
  EXPECT_EQ(Listing(folder), std::vector<std::string>{"out.pdf"});
}

// -1 is below the range, "ten" and 1.5 are not whole numbers, and the 20-digit value is too large.
// Negative, "nan" and exponent-notation timeouts are refused, a bare --timeout lacks its value,
// and check accepts no --max-pages. Each case must end with status 2 and a message naming the
// option.
TEST_F(BudgetCli, LimitsThatAreNoNumbersOfTheirKindAreUsageErrors) {
  const std::string report = dir.File("orders.json");
  const struct {
    std::vector<std::string> Args;
    std::string Err;
  } cases[] = {
      {{"render", report, "-o", "x.pdf", "--max-pages", "-1"}, "--max-pages expects a whole number from 0 to"},
      {{"render", report, "-o", "x.pdf", "--max-pages", "ten"}, "--max-pages expects a whole number"},
      {{"render", report, "-o", "x.pdf", "--max-pages", "99999999999999999999"}, "--max-pages expects a whole number"},
      {{"render", report, "-o", "x.pdf", "--max-memory", "1.5"}, "--max-memory expects a whole number"},
      {{"render", report, "-o", "x.pdf", "--max-memory", "17592186044416"}, "--max-memory expects a whole number"},
      {{"render", report, "-o", "x.pdf", "--timeout", "-2"}, "--timeout expects seconds"},
      {{"render", report, "-o", "x.pdf", "--timeout", "nan"}, "--timeout expects seconds"},
      {{"render", report, "-o", "x.pdf", "--timeout", "1e3"}, "--timeout expects seconds"},
      {{"render", report, "-o", "x.pdf", "--timeout"}, "--timeout needs a value"},
      {{"check", report, "--max-pages", "5"}, "unknown option \"--max-pages\""},
  };
  for (const auto& c : cases) {
    const ProcessResult r = Korvel(c.Args);
    EXPECT_EQ(r.ExitCode, 2) << r.Err;
    EXPECT_NE(r.Err.find(c.Err), std::string::npos) << r.Err;
  }
  // x.pdf is relative to the test's working directory, where none of the refused runs may have
  // created it.
  EXPECT_FALSE(std::filesystem::exists("x.pdf"));
}

}  // namespace
}  // namespace korvel::test
