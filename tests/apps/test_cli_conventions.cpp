// What every korvel command shares: help for each command, "--" ending the options, and
// for the commands that run reports, the PDF on standard output and the warnings about
// data sources.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace korvel::test {
namespace {

// A substring test used to match the help text and the warnings.
bool Contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

// Puts the korvel binary in front of the arguments and runs it, returning its output and exit
// code.
ProcessResult Korvel(std::vector<std::string> args) {
  args.insert(args.begin(), KorvelBin());
  return RunProcess(args);
}

// Each command with every option its command line accepts.
struct TCommandOptions {
  // The command name as it is typed after "korvel" and "korvel help".
  const char* Name;
  // Every option, in both its short and long spelling, that the help for this command must
  // describe. "--" appears in every list except that of "version".
  std::vector<const char*> Options;
};

// This table drives both help tests. A command added here must be listed by "korvel help", and
// every option in its list must be described in that command's help.
const TCommandOptions kCommands[] = {
    {"render",
     {"-o", "--output", "--data", "--var", "--title", "--author", "--subject", "--keywords", "--creator",
      "--max-pages", "--timeout", "--max-memory", "--burst", "--shard", "--shard-from-env", "--quiet", "-q", "--"}},
    {"pages", {"--data", "--var", "--max-pages", "--timeout", "--max-memory", "--quiet", "-q", "--"}},
    {"check", {"--data", "--var", "--strict", "--quiet", "-q", "--"}},
    {"eval", {"--var", "--template", "--locale", "--"}},
    {"qr", {"--png", "--scale", "--hex", "--"}},
    {"selftest", {"--font", "--"}},
    {"version", {}},
    {"design", {"--designer", "--preview", "--data", "--"}},
    {"droid", {"-o", "--output", "--data", "--var", "--max-pages", "--timeout", "--max-memory", "--open", "--"}},
    {"preview", {"--data", "--var", "--"}},
    {"print", {"--printer", "--to-pdf", "--data", "--var", "--"}},
    {"snapshot", {"-o", "--output", "--page", "--zoom", "--data", "--var", "--"}},
    {"serve",
     {"--listen", "--reports", "--workers", "--max-body", "--timeout", "--max-pages", "--max-memory", "--data", "--"}},
};

TEST(CliHelp, EveryCommandDescribesEveryOptionWithAnExampleAndExitStatus) {
  for (const TCommandOptions& c : kCommands) {
    SCOPED_TRACE(c.Name);
    const ProcessResult help = Korvel({"help", c.Name});
    ASSERT_EQ(help.ExitCode, 0) << help.Err;
    EXPECT_EQ(help.Err, "");
    EXPECT_EQ(help.Out.rfind(std::string("Usage: korvel ") + c.Name, 0), 0u) << help.Out;
    EXPECT_TRUE(Contains(help.Out, "\nExit status:\n  0  ")) << help.Out;
    EXPECT_TRUE(Contains(help.Out, "  2  wrong command line\n")) << help.Out;
    // A command with no options, such as "version", only has to show the usage line and the exit
    // status. It needs neither an example nor option descriptions.
    if (c.Options.empty()) continue;
    EXPECT_TRUE(Contains(help.Out, "\nExample:\n  korvel " + std::string(c.Name) + " ")) << help.Out;
    // An option counts as described if it begins a line ("  -o "), comes before its other spelling
    // ("  -o,"), or comes after it (", --output ").
    for (const char* option : c.Options)
      EXPECT_TRUE(Contains(help.Out, "  " + std::string(option) + " ") ||
                  Contains(help.Out, "  " + std::string(option) + ",") ||
                  Contains(help.Out, ", " + std::string(option) + " "))
          << option << " is not described";

    // The same text from COMMAND --help and COMMAND -h, wherever it stands before "--".
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{c.Name, "--help"}, std::vector<std::string>{c.Name, "x", "-h"}}) {
      // The "-h" case puts the flag after a positional argument, which shows that help is
      // recognised anywhere before "--". Both forms must print exactly what "korvel help NAME"
      // prints.
      const ProcessResult r = Korvel(args);
      EXPECT_EQ(r.ExitCode, 0);
      EXPECT_EQ(r.Out, help.Out);
    }
  }
}

TEST(CliHelp, HelpWithoutACommandListsThemAndAnUnknownOneIsAnError) {
  const ProcessResult all = Korvel({"help"});
  EXPECT_EQ(all.ExitCode, 0);
  for (const TCommandOptions& c : kCommands) EXPECT_TRUE(Contains(all.Out, std::string("  ") + c.Name + " "));
  const ProcessResult unknown = Korvel({"help", "frobnicate"});
  EXPECT_EQ(unknown.ExitCode, 2);
  EXPECT_TRUE(Contains(unknown.Err, "unknown command 'frobnicate'")) << unknown.Err;
  // "help" takes at most one command name. A second one is a wrong command line.
  EXPECT_EQ(Korvel({"help", "render", "pages"}).ExitCode, 2);
  // A wrong command line points at the help.
  const ProcessResult wrong = Korvel({"render"});
  EXPECT_EQ(wrong.ExitCode, 2);
  EXPECT_TRUE(Contains(wrong.Err, "korvel help render")) << wrong.Err;
}

TEST(CliOptionsEnd, ArgumentsAfterTheDoubleDashAreTakenAsWritten) {
  // "--help" after "--" is the data, not a request for help: the symbol of those bytes.
  const ProcessResult qr = Korvel({"qr", "--", "--help"});
  ASSERT_EQ(qr.ExitCode, 0) << qr.Err;
  // The reference output is the QR code that the --hex form produces from the given bytes. The
  // rows of "#" show the symbol is drawn as text.
  EXPECT_EQ(qr.Out, Korvel({"qr", "--hex", "2d2d68656c70"}).Out);
  EXPECT_TRUE(Contains(qr.Out, "#######"));

  const ProcessResult eval = Korvel({"eval", "--", "-1 + 3"});
  ASSERT_EQ(eval.ExitCode, 0) << eval.Err;
  // Checking the size first makes sure the output is at least three characters long before its
  // last three are taken.
  EXPECT_TRUE(eval.Out.size() > 3 && eval.Out.substr(eval.Out.size() - 3) == " 2\n") << eval.Out;

  // A report file whose name starts with "-".
  TempDir dir;
  WriteFile(dir.File("-odd.json"), R"({"version": "2.0", "bands": [{"type": "PageBody", "height": 20}]})");
  // After "--", a file name is never read as an option, whatever it starts with.
  const ProcessResult pages = Korvel({"pages", "--", dir.File("-odd.json")});
  EXPECT_EQ(pages.ExitCode, 0) << pages.Err;
  const ProcessResult selftest = Korvel({"selftest", "--", dir.File("-out")});
  EXPECT_EQ(selftest.ExitCode, 0) << selftest.Err;
}

class ReportRunCli : public ::testing::Test {
 protected:
  // The title reads the variable Who, the master band reads "customer" from the default source,
  // and the summary reads "sum" from Totals.
  void SetUp() override {
    // The title reads the variable, the master band the default data source, and the
    // summary the named data source "Totals".
    WriteFile(dir.File("r.json"), R"({"version": "2.0", "page": {"width": 300, "height": 200, "margin": 10},
      "bands": [
        {"type": "Title", "height": 20, "elements": [
          {"type": "Label", "width": 250, "height": 20, "text": "For [Who]", "fontName": "Liberation Sans"}]},
        {"type": "MasterData", "height": 20, "elements": [
          {"type": "Label", "width": 250, "height": 20, "text": "[customer]", "fontName": "Liberation Sans"}]},
        {"type": "Summary", "height": 20, "elements": [
          {"type": "Label", "width": 250, "height": 20, "text": "[Totals.sum]", "fontName": "Liberation Sans"}]}
      ]})");
    WriteFile(dir.File("orders.csv"), "customer,amount\nAnkara,10.50\nBursa,20.25\n");
    // 30.75 is the total of the two amounts in orders.csv (10.50 + 20.25). The report reads it as
    // given and does not add anything up.
    WriteFile(dir.File("totals.csv"), "sum\n30.75\n");
  }
  TempDir dir;
};

TEST_F(ReportRunCli, RenderToStandardOutputWritesTheFileBytes) {
  if (!HaveProgram("env")) GTEST_SKIP() << "env is needed";
  // An empty name before "=" binds the default data source, which is the one the MasterData band
  // reads.
  const std::vector<std::string> common = {"--data", "=" + dir.File("orders.csv"), "--data",
                                           "Totals=" + dir.File("totals.csv"), "--var", "Who=Zeynep"};
  // SOURCE_DATE_EPOCH is set to a fixed value so that the two renders embed the same timestamp and
  // their bytes can be compared exactly.
  auto run = [&](const std::string& output) {
    std::vector<std::string> args = {"env", "SOURCE_DATE_EPOCH=1717245296", KorvelBin(), "render", dir.File("r.json"),
                                     "-o", output};
    args.insert(args.end(), common.begin(), common.end());
    return RunProcess(args);
  };
  const ProcessResult file = run(dir.File("out.pdf"));
  ASSERT_EQ(file.ExitCode, 0) << file.Err;
  // An output of "-" sends the PDF to standard output. Nothing may appear on standard error, so
  // that output stays nothing but the PDF.
  const ProcessResult stdoutRun = run("-");
  ASSERT_EQ(stdoutRun.ExitCode, 0) << stdoutRun.Err;
  EXPECT_EQ(stdoutRun.Err, "");
  // Comparing with == means a failure message shows only the byte count, not the binary PDF.
  EXPECT_TRUE(stdoutRun.Out == ReadFile(dir.File("out.pdf"))) << stdoutRun.Out.size() << " bytes on standard output";
  EXPECT_EQ(stdoutRun.Out.rfind("%PDF-1.4\n", 0), 0u);
}

TEST_F(ReportRunCli, WarnsAboutUnreadAndUnboundDataSourcesUnlessQuiet) {
  const std::string report = dir.File("r.json"), out = dir.File("out.pdf");
  const std::string orders = "=" + dir.File("orders.csv"), totals = "Totals=" + dir.File("totals.csv");
  const std::string extra = "Extra=" + dir.File("orders.csv");
  struct TCase {
    std::vector<std::string> Args;
    std::vector<std::string> Warnings;  // each expected on its own line, in this order
  };
  // These cases cover an exact binding (no warning), an extra source, a missing Totals, the pages
  // command, and both quiet spellings. With --quiet or -q, standard error is empty even when a
  // warning would apply.
  const TCase cases[] = {
      {{"render", report, "-o", out, "--data", orders, "--data", totals}, {}},
      {{"render", report, "-o", out, "--data", orders, "--data", totals, "--data", extra},
       {"korvel render: warning: data source \"Extra\" (--data " + extra + ") is not read by the report\n"}},
      {{"render", report, "-o", out, "--data", orders},
       {"korvel render: warning: data source \"Totals\" is read by element of band 3 (Summary) of " + report +
        " but nothing binds it (--data Totals=SOURCE)\n"}},
      {{"pages", report, "--data", totals, "--data", extra},
       {"korvel pages: warning: data source \"Extra\"", "not read by the report\n"}},
      {{"render", report, "-o", out, "--data", orders, "--data", extra, "--quiet"}, {}},
      {{"pages", report, "-q", "--data", extra}, {}},
  };
  for (const TCase& c : cases) {
    // The last argument of each case is enough to identify it in a failure report.
    SCOPED_TRACE(c.Args.back());
    const ProcessResult r = Korvel(c.Args);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    if (c.Warnings.empty()) {
      EXPECT_EQ(r.Err, "");
      continue;
    }
    size_t at = 0;
    // Each expected text is looked for from the place where the previous one was found, so they
    // must appear in this order. After one miss, at is npos and every later text is reported
    // missing too.
    for (const std::string& w : c.Warnings) {
      at = r.Err.find(w, at);
      EXPECT_NE(at, std::string::npos) << w << " missing from:\n" << r.Err;
    }
  }
}

// The Customer source is used only inside the query of the default source (:Customer.id). That use
// counts as reading it, so no "not read" warning appears and standard error stays empty.
TEST_F(ReportRunCli, AMasterReadOnlyThroughQueryParametersIsRead) {
  if (!HaveProgram("sqlite3")) GTEST_SKIP() << "sqlite3 is needed";
  const std::string db = dir.File("shop.db");
  // Builds a two-table SQLite file with the sqlite3 shell, which is why the test is skipped when
  // that program is missing.
  const ProcessResult made = RunProcess(
      {"sqlite3", db,
       "CREATE TABLE customers(id INTEGER, name TEXT); INSERT INTO customers VALUES (1, 'Ankara'), (2, 'Bursa');"
       "CREATE TABLE orders(customer_id INTEGER, amount REAL); INSERT INTO orders VALUES (1, 5), (2, 7);"});
  ASSERT_EQ(made.ExitCode, 0) << made.Err;
  // The report reads only the default data source; "Customer" feeds its query.
  const ProcessResult r =
      Korvel({"pages", dir.File("r.json"), "--data", "Customer=sqlite:" + db + ":SELECT id FROM customers", "--data",
              "=sqlite:" + db + ":SELECT amount AS customer FROM orders WHERE customer_id = :Customer.id", "--data",
              "Totals=" + dir.File("totals.csv")});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
}

}  // namespace
}  // namespace korvel::test
