// korvel render and korvel pages: command line, data binding, exit statuses and messages.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "support/TestSupport.h"

namespace korvel::test {
namespace {

bool Contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }


// Orders by customer with a page footer; the master band reads the default data
// source (no dataSource name), the title shows a variable.
const char* const kOrdersReport = R"({"version": "2.0",
  "page": {"width": 300, "height": 200, "margin": 10},
  "pdf": {"title": "Report title", "author": "Report author"},
  "bands": [
    {"type": "Title", "height": 20, "elements": [
      {"type": "Label", "width": 250, "height": 20, "left": 0, "top": 0, "text": "Orders for [Who]",
       "fontName": "Liberation Sans"}]},
    {"type": "MasterData", "height": 50, "elements": [
      {"type": "Label", "left": 0, "top": 0, "width": 250, "height": 20,
       "text": "[customer] owes [FORMAT('%.2f', amount)]", "fontName": "Liberation Sans"}]},
    {"type": "Summary", "height": 20, "elements": [
      {"type": "Label", "left": 0, "top": 0, "width": 250, "height": 20,
       "text": "Sum [FORMAT('%.2f', SUM(amount))]", "fontName": "Liberation Sans"}]},
    {"type": "PageFooter", "height": 20, "elements": [
      {"type": "Label", "left": 0, "top": 0, "width": 250, "height": 20,
       "text": "Page [PageNo] of [TotalPages]", "fontName": "Liberation Sans"}]}
  ]})";

class RenderCli : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("pdftotext") || !HaveProgram("pdfinfo") || !HaveProgram("qpdf"))
      GTEST_SKIP() << "qpdf and poppler-utils are needed";
    WriteFile(dir.File("orders.json"), kOrdersReport);
    WriteFile(dir.File("orders.csv"), "customer,amount\nAnkara,10.50\nBursa,20.25\nCesme,1.00\nDidim,3.00\n");
  }
  ProcessResult Korvel(std::vector<std::string> args) {
    args.insert(args.begin(), KorvelBin());
    return RunProcess(args);
  }
  std::string Text(const std::string& pdf) { return RunProcess({"pdftotext", "-layout", pdf, "-"}).Out; }

  TempDir dir;
};

TEST_F(RenderCli, RendersWithDefaultDataSourceVariablesAndDocumentInformation) {
  const std::string out = dir.File("orders.pdf");
  const ProcessResult r = Korvel({"render", dir.File("orders.json"), "-o", out, "--data", "=" + dir.File("orders.csv"),
                                  "--var", "Who=Zeynep", "--author", "Cli Author", "--keywords=k1 k2"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(r.Err, "") << "no progress line when standard error is not a terminal";
  EXPECT_EQ(RunProcess({"qpdf", "--check", out}).ExitCode, 0);
  const std::string text = Text(out);
  EXPECT_TRUE(Contains(text, "Orders for Zeynep")) << text;
  EXPECT_TRUE(Contains(text, "Ankara owes 10.50")) << text;
  EXPECT_TRUE(Contains(text, "Didim owes 3.00")) << text;
  EXPECT_TRUE(Contains(text, "Sum 34.75")) << text;
  EXPECT_TRUE(Contains(text, "Page 2 of 2")) << text;
  const std::string info = RunProcess({"pdfinfo", out}).Out;
  EXPECT_EQ(InfoValue(info, "Title"), "Report title") << info;
  EXPECT_EQ(InfoValue(info, "Author"), "Cli Author") << info;
  EXPECT_EQ(InfoValue(info, "Keywords"), "k1 k2") << info;

  const ProcessResult pages = Korvel({"pages", dir.File("orders.json"), "--data=" + std::string("=") + dir.File("orders.csv")});
  ASSERT_EQ(pages.ExitCode, 0) << pages.Err;
  EXPECT_EQ(pages.Out, "2\n");
}

TEST_F(RenderCli, SeveralReportsIntoOneFileAndPagesPerReport) {
  // A named data source this time, through a copy of the report bound by name.
  std::string named = kOrdersReport;
  named.replace(named.find("\"MasterData\", \"height\": 50,"), 27,
                "\"MasterData\", \"height\": 50, \"dataSource\": \"Orders\",");
  WriteFile(dir.File("named.json"), named);
  const std::string out = dir.File("both.pdf");
  const ProcessResult r = Korvel({"render", dir.File("orders.json"), dir.File("named.json"), "-o", out, "--data",
                                  "=" + dir.File("orders.csv"), "--data", "Orders=" + dir.File("orders.csv"),
                                  "--var", "Who=X", "--quiet"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(InfoValue(RunProcess({"pdfinfo", out}).Out, "Pages"), "4");

  const ProcessResult pages = Korvel({"pages", dir.File("orders.json"), dir.File("named.json"), "--data",
                                      "=" + dir.File("orders.csv"), "--data", "Orders=" + dir.File("orders.csv")});
  ASSERT_EQ(pages.ExitCode, 0) << pages.Err;
  EXPECT_EQ(pages.Out, "2\t" + dir.File("orders.json") + "\n2\t" + dir.File("named.json") + "\n4\ttotal\n");
}

TEST_F(RenderCli, UsageErrorsExitWithTwo) {
  const std::string report = dir.File("orders.json");
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"render"}, "expects at least one report file"},
      {{"render", report}, "expects an output file"},
      {{"render", report, "-o"}, "-o needs a value"},
      {{"render", report, "-o", "x.pdf", "--colour", "red"}, "unknown option \"--colour\""},
      {{"render", report, "-o", "x.pdf", "--var", "novalue"}, "--var expects NAME=VALUE"},
      {{"render", report, "-o", "x.pdf", "--var", "=1"}, "names no variable"},
      {{"render", report, "-o", "x.pdf", "--data", "Orders"}, "--data expects NAME=VALUE"},
      {{"render", report, "-o", "a.pdf", "-o", "b.pdf"}, "given twice"},
      {{"pages", report, "-o", "x.pdf"}, "unknown option \"-o\""},
      {{"pages"}, "expects at least one report file"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = Korvel(c.args);
    EXPECT_EQ(r.ExitCode, 2) << c.args.size() << " " << r.Err;
    EXPECT_TRUE(Contains(r.Err, c.err)) << r.Err;
    EXPECT_TRUE(Contains(r.Err, "Usage: korvel " + c.args[0])) << r.Err;
  }
  EXPECT_FALSE(std::filesystem::exists("x.pdf"));
}

TEST_F(RenderCli, ReportAndDataErrorsAreOneLineNamingTheCulprit) {
  WriteFile(dir.File("broken.json"), "{\"bands\": [");
  const std::string out = dir.File("out.pdf");
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"render", dir.File("missing.json"), "-o", out}, dir.File("missing.json")},
      {{"render", dir.File("broken.json"), "-o", out}, dir.File("broken.json") + ", line 1, column 12: Invalid report data"},
      {{"render", dir.File("orders.json"), "-o", out, "--data", "Orders=" + dir.File("nothere.csv")},
       "data source \"Orders\""},
      {{"render", dir.File("orders.json"), "-o", out, "--data", "Orders=orders.txt"}, "data source \"Orders\""},
      {{"render", dir.File("orders.json"), "-o", out, "--data", "A=x.csv", "--data", "A=y.csv"}, "given twice"},
      {{"render", dir.File("orders.json"), "-o", dir.File("no/such/dir/out.pdf")}, dir.File("no/such/dir/out.pdf")},
      {{"pages", dir.File("broken.json")}, dir.File("broken.json")},
  };
  for (const auto& c : cases) {
    const ProcessResult r = Korvel(c.args);
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    EXPECT_TRUE(r.Err.rfind("korvel " + c.args[0] + ": ", 0) == 0) << r.Err;
    EXPECT_TRUE(Contains(r.Err, c.err)) << r.Err;
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
  }
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(RenderCli, SelfIncludingSubreportEndsWithAnError) {
  // a.json flows b.json, which flows a.json again; c.json draws itself as a fixed
  // subreport inside its own master band.
  WriteFile(dir.File("a.json"), R"({"version": "2.0", "bands": [
    {"type": "Summary", "height": 40, "elements": [
      {"type": "Subreport", "name": "ToB", "left": 0, "top": 0, "width": 200, "height": 30,
       "subReportFile": "b.json", "subReportFlow": true}]}]})");
  WriteFile(dir.File("b.json"), R"({"version": "2.0", "bands": [
    {"type": "Summary", "height": 40, "elements": [
      {"type": "Subreport", "name": "ToA", "left": 0, "top": 0, "width": 200, "height": 30,
       "subReportFile": "a.json", "subReportFlow": true}]}]})");
  WriteFile(dir.File("c.json"), R"({"version": "2.0", "bands": [
    {"type": "MasterData", "height": 40, "elements": [
      {"type": "Subreport", "name": "Self", "left": 0, "top": 0, "width": 200, "height": 30,
       "subReportFile": "c.json"}]}]})");
  const struct {
    std::string report;
    std::vector<std::string> named;
  } cases[] = {{"a.json", {"a.json", "b.json"}}, {"c.json", {"c.json"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    const std::string out = dir.File("loop.pdf");
    const ProcessResult r = Korvel({"render", dir.File(c.report), "-o", out});
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    for (const std::string& name : c.named) EXPECT_TRUE(Contains(r.Err, name)) << r.Err;
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  // Counting alone walks the flowing subreports too.
  const ProcessResult pages = Korvel({"pages", dir.File("a.json")});
  EXPECT_EQ(pages.ExitCode, 1) << pages.Err;
  EXPECT_TRUE(Contains(pages.Err, "b.json")) << pages.Err;
}

TEST_F(RenderCli, ProgressLineOnlyOnATerminalAndNotWithQuiet) {
  // Debian's python3 runs korvel on a pseudo-terminal and copies what it writes.
  const std::string python = "/usr/bin/python3";
  if (!std::filesystem::exists(python)) GTEST_SKIP() << "python3 is needed for a pseudo-terminal";
  const std::vector<std::string> render = {KorvelBin(), "render", dir.File("orders.json"), "-o", dir.File("tty.pdf"),
                                           "--data", "=" + dir.File("orders.csv")};
  std::vector<std::string> argv = {python, "-c", "import pty, sys; sys.exit(pty.spawn(sys.argv[1:]) >> 8)"};
  argv.insert(argv.end(), render.begin(), render.end());
  ProcessResult r = RunProcess(argv);
  ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  EXPECT_TRUE(Contains(r.Out, "orders.json: page 1 of 2")) << r.Out;
  EXPECT_TRUE(Contains(r.Out, "orders.json: page 2 of 2")) << r.Out;

  argv.push_back("--quiet");
  r = RunProcess(argv);
  ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  EXPECT_FALSE(Contains(r.Out, "page 1 of 2")) << r.Out;
}

TEST_F(RenderCli, OutputThatIsAnInputIsRefusedBeforeAnythingIsRead) {
  const std::string report = dir.File("orders.json");
  const std::string csv = dir.File("orders.csv");
  std::filesystem::create_symlink("orders.csv", dir.File("link.pdf"));
  const struct Case {
    std::string output, data, named;
  } cases[] = {
      {report, "=" + csv, report},
      {dir.File("link.pdf"), "=" + csv, csv},
      {csv, "=csv:" + csv, csv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const ProcessResult r = Korvel({"render", report, "-o", c.output, "--data", c.data, "--quiet"});
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    EXPECT_TRUE(Contains(r.Err, "\"" + c.output + "\"")) << r.Err;
    EXPECT_TRUE(Contains(r.Err, "\"" + c.named + "\"")) << r.Err;
    EXPECT_EQ(ReadFile(report), kOrdersReport);
    EXPECT_TRUE(Contains(ReadFile(csv), "Ankara,10.50"));
  }
}

TEST_F(RenderCli, OutputThatIsAPictureOrSubreportOfTheReportIsRefused) {
  // The report shows a picture from the documents folder and flows a subreport, which
  // shows a picture by its full path and draws a subreport file that does not load.
  ScopedEnv home("HOME", dir.Path());
  ScopedEnv config("XDG_CONFIG_HOME", nullptr);
  std::filesystem::create_directory(dir.File("Documents"));
  std::filesystem::create_directory(dir.File("parts"));
  const std::string logo = ReadFile(SourceDir() + "/examples/images/logo.png");
  WriteFile(dir.File("Documents/logo.png"), logo);
  WriteFile(dir.File("stamp.png"), logo);
  WriteFile(dir.File("parts/broken.json"), "{ not a report");
  WriteFile(dir.File("main.json"), R"({"version": "2.0", "bands": [
    {"type": "Title", "height": 60, "elements": [
      {"type": "Image", "name": "Logo", "left": 0, "top": 0, "width": 40, "height": 40, "imageFile": "logo.png"},
      {"type": "Subreport", "name": "Body", "left": 0, "top": 40, "width": 200, "height": 20,
       "subReportFile": "parts/body.json", "subReportFlow": true}]}]})");
  WriteFile(dir.File("parts/body.json"), R"({"version": "2.0", "bands": [
    {"type": "Summary", "height": 60, "elements": [
      {"type": "Image", "name": "Stamp", "left": 0, "top": 0, "width": 40, "height": 40,
       "imageFile": ")" + dir.File("stamp.png") + R"("},
      {"type": "Subreport", "name": "Extra", "left": 0, "top": 40, "width": 200, "height": 20,
       "subReportFile": "broken.json"}]}]})");
  std::filesystem::create_symlink("Documents/logo.png", dir.File("logo-link.pdf"));
  const std::string body = ReadFile(dir.File("parts/body.json"));
  const struct Case {
    std::string output, named, where;
  } cases[] = {
      {dir.File("Documents/logo.png"), dir.File("Documents/logo.png"), "\"Logo\""},
      {dir.File("logo-link.pdf"), dir.File("Documents/logo.png"), "\"Logo\""},
      {dir.File("parts/body.json"), "parts/body.json", "\"Body\""},
      {dir.File("stamp.png"), dir.File("stamp.png"), "\"Stamp\""},
      {dir.File("parts/broken.json"), "broken.json", "\"Extra\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const ProcessResult r = Korvel({"render", dir.File("main.json"), "-o", c.output, "--quiet"});
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    EXPECT_TRUE(Contains(r.Err, "\"" + c.output + "\"")) << r.Err;
    EXPECT_TRUE(Contains(r.Err, c.named)) << r.Err;
    EXPECT_TRUE(Contains(r.Err, c.where)) << r.Err;
    EXPECT_EQ(ReadFile(dir.File("Documents/logo.png")), logo);
    EXPECT_EQ(ReadFile(dir.File("stamp.png")), logo);
    EXPECT_EQ(ReadFile(dir.File("parts/body.json")), body);
    EXPECT_EQ(ReadFile(dir.File("parts/broken.json")), "{ not a report");
  }
  // Any other output is written.
  const ProcessResult r = Korvel({"render", dir.File("main.json"), "-o", dir.File("main.pdf"), "--quiet"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
}

TEST_F(RenderCli, OutputThatIsAFontFileOfTheReportIsRefused) {
  // The title is set in "Body" bold and the footer, inside a subreport, in "Body": the
  // documents folder's Body-Bold.otf and Body.otf. Neither back-end writes its PDF over
  // them (or over Arial's file, which stands in for a font that is missing).
  const std::string systemFace = RunProcess({"fc-match", "-f", "%{file}", "DejaVu Sans Mono"}).Out;
  const std::string systemArial = RunProcess({"fc-match", "-f", "%{file}", "Arial"}).Out;
  if (systemFace.empty() || systemArial.empty()) GTEST_SKIP() << "fontconfig with DejaVu and Liberation fonts is needed";
  // The runs see copies of the two fonts in a private fontconfig set-up, so that a run
  // that wrongly writes its PDF over Arial's file spoils only the copy.
  std::filesystem::create_directory(dir.File("fonts"));
  WriteFile(dir.File("fonts/mono.ttf"), ReadFile(systemFace));
  WriteFile(dir.File("fonts/arial.ttf"), ReadFile(systemArial));
  WriteFile(dir.File("fonts.conf"),
            "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
            "  <dir>" + dir.File("fonts") + "</dir>\n  <cachedir>" + dir.File("fc-cache") + "</cachedir>\n"
            "  <alias binding=\"same\"><family>Arial</family><accept><family>Liberation Sans</family></accept></alias>\n"
            "</fontconfig>\n");
  ScopedEnv fontconfig("FONTCONFIG_FILE", dir.File("fonts.conf"));
  const std::string face = RunProcess({"fc-match", "-f", "%{file}", "DejaVu Sans Mono"}).Out;
  const std::string arial = RunProcess({"fc-match", "-f", "%{file}", "Arial"}).Out;
  ASSERT_EQ(face, dir.File("fonts/mono.ttf"));
  ASSERT_EQ(arial, dir.File("fonts/arial.ttf"));
  ScopedEnv home("HOME", dir.Path());
  ScopedEnv config("XDG_CONFIG_HOME", nullptr);
  std::filesystem::create_directory(dir.File("Documents"));
  const std::string font = ReadFile(face);
  WriteFile(dir.File("Documents/Body.otf"), font);
  WriteFile(dir.File("Documents/Body-Bold.otf"), font);
  std::filesystem::create_symlink("Documents/Body.otf", dir.File("body-link.pdf"));
  WriteFile(dir.File("main.json"), R"({"version": "2.0", "bands": [
    {"type": "Title", "height": 60, "elements": [
      {"type": "Label", "name": "Heading", "width": 200, "height": 20, "text": "Title", "fontName": "Body",
       "fontBold": true},
      {"type": "Subreport", "name": "Foot", "top": 30, "width": 200, "height": 20, "subReportFile": "foot.json"}]}]})");
  WriteFile(dir.File("foot.json"), R"({"version": "2.0", "bands": [
    {"type": "Title", "height": 30, "elements": [
      {"type": "Label", "name": "Note", "width": 200, "height": 20, "text": "Note", "fontName": "Body"},
      {"type": "Label", "name": "Missing", "top": 20, "width": 200, "height": 20, "text": "x", "fontName": "NoSuchFace"}]}]})");
  const struct Case {
    std::string output, named, where;
  } cases[] = {
      {dir.File("Documents/Body-Bold.otf"), dir.File("Documents/Body-Bold.otf"), "element \"Heading\""},
      {dir.File("Documents/Body.otf"), dir.File("Documents/Body.otf"), "element \"Note\""},
      {dir.File("body-link.pdf"), dir.File("Documents/Body.otf"), "in \"" + dir.File("foot.json") + "\""},
      {arial, arial, "font file"},
  };
  for (const char* command : {"render", "droid"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(command) + " -o " + c.output);
      const std::string before = ReadFile(c.output);
      const ProcessResult r = Korvel({command, dir.File("main.json"), "-o", c.output, "--quiet"});
      EXPECT_EQ(r.ExitCode, 1) << r.Err;
      EXPECT_TRUE(Contains(r.Err, "Output file \"" + c.output + "\" is the font file \"" + c.named + "\"")) << r.Err;
      EXPECT_TRUE(Contains(r.Err, c.where)) << r.Err;
      EXPECT_EQ(ReadFile(c.output), before);
    }
  }
  EXPECT_EQ(ReadFile(dir.File("Documents/Body.otf")), font);
  const ProcessResult r = Korvel({"render", dir.File("main.json"), "-o", dir.File("main.pdf"), "--quiet"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
}

TEST_F(RenderCli, OutputToADeviceOrThroughALinkKeepsWhatIsThere) {
  const std::string csv = "=" + dir.File("orders.csv");
  // A private null device, so that a faulty writer cannot replace the system's own.
  const std::string device = dir.File("null");
  if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    const ProcessResult r = Korvel({"render", dir.File("orders.json"), "-o", device, "--data", csv, "--quiet"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    struct stat st {};
    ASSERT_EQ(::stat(device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
  // Standard output as a path, here a pipe to the test.
  const ProcessResult piped = Korvel({"render", dir.File("orders.json"), "-o", "/dev/stdout", "--data", csv, "-q"});
  EXPECT_EQ(piped.ExitCode, 0) << piped.Err;
  EXPECT_EQ(piped.Out.rfind("%PDF-", 0), 0u);

  std::filesystem::create_directory(dir.File("out"));
  std::filesystem::create_symlink("out/orders.pdf", dir.File("latest.pdf"));
  const ProcessResult r = Korvel({"render", dir.File("orders.json"), "-o", dir.File("latest.pdf"), "--data", csv});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("latest.pdf")));
  EXPECT_TRUE(Contains(Text(dir.File("out/orders.pdf")), "Ankara owes 10.50"));
}

}  // namespace
}  // namespace korvel::test
