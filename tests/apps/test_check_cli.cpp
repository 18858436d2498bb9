// korvel check: the summary, the warnings of the linter, --strict, --quiet and --data,
// and errors.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace korvel::test {
namespace {

// Passes one report from the examples folder and checks the summary by substrings, so the lines
// around each expected text can change freely. The column widths in the band line at the end must
// match exactly, down to the trailing newline.
TEST(CheckCommand, SummarisesABundledExample) {
  const ProcessResult r = RunProcess({KorvelBin(), "check", SourceDir() + "/examples/sales-listing.json"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("report definition version 2.0"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("page 595 x 842 pt, margins top 28, bottom 28, left 36, right 36"), std::string::npos);
  EXPECT_NE(r.Out.find("6 bands"), std::string::npos);
  EXPECT_NE(r.Out.find("GroupHeader    height 20     data source Sales        1 element\n"), std::string::npos)
      << r.Out;
}

// A report with no "version" key and no band list is checked as version 1.0. All of its elements
// end up in a single MasterData band with no data source, and "-" stands in the data source column
// for that band.
TEST(CheckCommand, OlderLayoutBecomesOneMasterBand) {
  const ProcessResult r = RunProcess({KorvelBin(), "check", SourceDir() + "/examples/legacy-label.json"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("version 1.0"), std::string::npos);
  EXPECT_NE(r.Out.find("MasterData     height 150    data source -            3 elements"), std::string::npos)
      << r.Out;
}

TEST(CheckCommand, ErrorsAreOneLineNamingTheFile) {
  TempDir dir;
  // The text is 11 characters long, so "column 12" in the expected error is the place just after
  // the last character, where the unclosed array runs out.
  WriteFile(dir.File("broken.json"), "{\"bands\": [");
  // The file is valid JSON but has the wrong shape, so the error names its place by band and
  // element number instead of by line and column.
  WriteFile(dir.File("wrong.json"), R"({"version":"2.0","bands":[{"type":"Title","elements":[{"name":"L","cells":3}]}]})");
  // The exit code tells the kinds of failure apart: 1 means the report or its data could not be
  // used, and 2 means the command line itself was wrong.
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
      {{"check", "--bogus", "a.json"}, 2, "unknown option \"--bogus\""},
      {{"check", dir.File("broken.json"), "--data", "X=" + dir.File("none.csv")}, 1, "broken.json"},
  };
  // Each case puts the binary in front of its own arguments. The expected text only has to appear
  // somewhere in standard error, while standard output must stay empty, so a failure never prints
  // a half-written summary.
  for (const Case& c : cases) {
    std::vector<std::string> argv = {KorvelBin()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ProcessResult r = RunProcess(argv);
    EXPECT_EQ(r.ExitCode, c.exitCode) << r.Err;
    EXPECT_NE(r.Err.find(c.err), std::string::npos) << r.Err;
    EXPECT_EQ(r.Out, "");
  }
}

// A substring test used by the lint cases below, where warnings are matched by their text rather
// than by their position in the output.
bool Contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

// A report with the misspellings a linter is for, a font and a picture that are not
// there, and data sources to bind.
const char* const kSloppyReport = R"({"version": "2.0",
  "page": {"width": 400, "height": 300, "margin": 20},
  "bands": [
    {"type": "MasterDta", "heigth": 30, "dataSource": "Orders", "elements": [
      {"type": "Label", "name": "Who", "text": "[customer] of [Shops.city]", "fontName": "Liberation Sans",
       "fontSize": "12", "horzAlign": "Rigth"},
      {"type": "Label", "name": "Odd", "text": "x", "fontName": "Korvel No Such Face"},
      {"type": "Image", "name": "Logo", "imageFile": "no-such-logo.png"}]}]})";

// Each test gets a fresh temporary folder holding the sloppy report, a one-row CSV with a
// "customer" column, and an empty home/Documents folder.
class CheckLint : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir.File("sloppy.json"), kSloppyReport);
    WriteFile(dir.File("orders.csv"), "customer\nAnkara\n");
    // The image warning expects the lookup for a relative image name to report a path under
    // home/Documents of this folder.
    std::filesystem::create_directories(dir.File("home/Documents"));
  }
  // Runs the check through env with HOME and XDG_CONFIG_HOME pointed into the temporary folder, so
  // the user's own settings and documents cannot change the warnings. The prefix is inserted in
  // order ahead of the caller's arguments.
  ProcessResult Check(std::vector<std::string> args) {
    args.insert(args.begin(), {"env", "HOME=" + dir.File("home"), "XDG_CONFIG_HOME=" + dir.File("home/.config"),
                               KorvelBin(), "check"});
    return RunProcess(args);
  }
  TempDir dir;
};

// With no --strict, a run full of warnings still exits 0 and writes nothing to standard error,
// because every warning goes to standard output.
TEST_F(CheckLint, WarnsAboutWhatRenderingPassesOverAndStillSucceeds) {
  if (!HaveProgram("env")) GTEST_SKIP() << "env is needed";
  const std::string file = dir.File("sloppy.json");
  const ProcessResult r = Check({file});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  const std::string band = file + ": warning: band 1 (MasterDta)";
  // The eight expected warnings break down as follows: four from the band and the "Who" label
  // (type, heigth, fontSize, horzAlign), one font, one image, and two unbound data sources (Orders
  // and Shops). That makes the "8 warnings" total.
  for (const std::string& expected : {
           band + ": \"type\" \"MasterDta\" is not known (did you mean \"MasterData\"?): it reads as \"MasterData\"\n",
           band + ": unknown key \"heigth\" (did you mean \"height\"?): it is ignored\n",
           band + ", element 1 \"Who\": \"fontSize\" is the text \"12\", not a number: it reads as the default; "
                  "write 12 without quotes\n",
           band + ", element 1 \"Who\": \"horzAlign\" \"Rigth\" is not known (did you mean \"Right\"?): it reads as "
                  "\"Left\"\n",
           file + ": warning: element \"Odd\" of band 1 (MasterData): font \"Korvel No Such Face\" is not on this "
                  "machine: the text is set in Arial",
           file + ": warning: element \"Logo\" of band 1 (MasterData): image \"no-such-logo.png\" is not found "
                  "(looked for " + dir.File("home/Documents/no-such-logo.png") + "): nothing is drawn\n",
           std::string("warning: data source \"Orders\" is read by band 1 (MasterData) of ") + file +
               " but nothing binds it (--data Orders=SOURCE)\n",
           std::string("warning: data source \"Shops\" is read by element \"Who\""),
           std::string("\n8 warnings\n")})
    EXPECT_TRUE(Contains(r.Out, expected)) << expected << "\nmissing from:\n" << r.Out;
  // The summary names the file each font comes from.
  EXPECT_TRUE(Contains(r.Out, "fonts:\n  Liberation Sans:         /")) << r.Out;
  // A missing font is not fatal. The summary names the face used in its place and then goes on to
  // the file of that face.
  EXPECT_TRUE(Contains(r.Out, "  Korvel No Such Face:     not found, set in Arial: ")) << r.Out;
}

TEST_F(CheckLint, StrictFailsOnWarningsQuietPrintsOnlyThemAndDataBinds) {
  if (!HaveProgram("env")) GTEST_SKIP() << "env is needed";
  const std::string file = dir.File("sloppy.json");
  // Binding Orders removes one of the eight warnings, which leaves the seven counted below.
  // Because --strict is given, any remaining warning turns the exit code into 1.
  const ProcessResult strict = Check({file, "--strict", "--quiet", "--data", "Orders=" + dir.File("orders.csv")});
  EXPECT_EQ(strict.ExitCode, 1);
  // An rfind from position 0 is a "starts with" test. Under --quiet, the very first output is a
  // warning line, with no summary before it.
  EXPECT_EQ(strict.Out.rfind(file + ": warning: ", 0), 0u) << "no summary with --quiet:\n" << strict.Out;
  EXPECT_FALSE(Contains(strict.Out, "\"Orders\"")) << "Orders is bound:\n" << strict.Out;
  EXPECT_TRUE(Contains(strict.Out, "\n7 warnings\n")) << strict.Out;

  // A clean report passes --strict with nothing to say.
  WriteFile(dir.File("clean.json"), R"({"version": "2.0", "bands": [
    {"type": "MasterData", "height": 20, "dataSource": "Orders", "elements": [
      {"type": "Label", "text": "[customer]", "fontName": "Liberation Sans"}]}]})");
  // The short form -q behaves like --quiet. With no warnings at all, --strict passes and nothing
  // is printed.
  const ProcessResult clean =
      Check({dir.File("clean.json"), "--strict", "-q", "--data", "Orders=" + dir.File("orders.csv")});
  EXPECT_EQ(clean.ExitCode, 0) << clean.Out << clean.Err;
  EXPECT_EQ(clean.Out, "");
  // A data source that cannot be opened is an error, as in render.
  const ProcessResult bad = Check({dir.File("clean.json"), "--data", "Orders=" + dir.File("none.csv")});
  EXPECT_EQ(bad.ExitCode, 1);
  EXPECT_TRUE(Contains(bad.Err, "data source \"Orders\"")) << bad.Err;
}

TEST_F(CheckLint, PictureBombsAreReportedAsBrokenWithTheReason) {
  if (!HaveProgram("env")) GTEST_SKIP() << "env is needed";
  // A PNG chunk that declares 2 GB in 75 bytes, and a JPEG that repeats its scans.
  const std::string seeds = SourceDir() + "/fuzz/seeds/fuzz_bitmap/";
  WriteFile(dir.File("bombs.json"), R"({"version": "2.0", "bands": [{"type": "Title", "height": 50, "elements": [
    {"type": "Image", "name": "Png", "imageFile": ")" + seeds + R"(bomb_png_chunk_2gb.png"},
    {"type": "Image", "name": "Jpeg", "imageFile": ")" + seeds + R"(bomb_jpeg_501_scans.jpg"}]}]})");
  // Both pictures come from the fuzz seed folder. Under --strict, a picture that cannot be decoded
  // fails the run.
  const ProcessResult r = Check({dir.File("bombs.json"), "--strict"});
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  // In the first warning the image path appears twice: once as written in the report and once as
  // resolved. Here the two are the same because the path is absolute.
  for (const std::string& expected :
       {"element \"Png\" of band 1 (Title): image \"" + seeds + "bomb_png_chunk_2gb.png\" (" + seeds +
            "bomb_png_chunk_2gb.png) cannot be drawn: chunk \"tEXt\" declares 2147483392 bytes, but the file has only "
            "30 more: rendering fails\n",
        std::string("cannot be drawn: the picture has more than 500 scans, the most read for a picture of 2000 x 2000 pixels: "
                    "rendering fails\n")})
    EXPECT_TRUE(Contains(r.Out, expected)) << expected << "\nmissing from:\n" << r.Out;
}

// Runs the check on every .json file in the examples folder without binding any data, so warnings
// about unbound sources are expected and are left out of the comparison.
TEST(CheckCommand, BundledExamplesHaveNothingToWarnAbout) {
  // With their data bound (examples/NAME.args) and the documents folder where
  // make demo puts it, every example is clean.
  for (const auto& entry : std::filesystem::directory_iterator(SourceDir() + "/examples")) {
    if (entry.path().extension() != ".json") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const ProcessResult lint = RunProcess({KorvelBin(), "check", "-q", entry.path().string()});
    // Only a wrong command line (exit 2) stops the loop. Any other exit code is allowed, because
    // the filtering below decides the outcome.
    ASSERT_NE(lint.ExitCode, 2) << lint.Err;
    // Only the binding and the pictures depend on the run; the definition itself is clean.
    std::string definitionWarnings;
    size_t at = 0;
    // Each ": warning: " line is cut from the marker to its newline. If the last line has no
    // newline, end is npos, so the substring runs to the end of the output and the next find from
    // npos ends the loop.
    while ((at = lint.Out.find(": warning: ", at)) != std::string::npos) {
      const size_t end = lint.Out.find('\n', at);
      const std::string line = lint.Out.substr(at, end - at);
      if (!Contains(line, "image \"") && !Contains(line, "font \"")) definitionWarnings += line + "\n";
      at = end;
    }
    EXPECT_EQ(definitionWarnings, "");
  }
}

// A report whose totals and names read wrong figures: the checks that need the data
// bound, end to end with --strict.
TEST(CheckCommand, StrictFailsOnNamesTheDataDoesNotHave) {
  // Both CSV files have an "amount" column. This is what makes the unqualified SUM(amount) in the
  // summary ambiguous.
  TempDir dir;
  WriteFile(dir.File("orders.csv"), "id,customer,amount\n1,Ankara,10\n");
  WriteFile(dir.File("lines.csv"), "order_id,item,amount\n1,Tea,4\n");
  WriteFile(dir.File("totals.json"), R"({"version": "2.0", "bands": [
    {"type": "GroupHeader", "height": 20, "dataSource": "Orders", "groupCondition": "custmer"},
    {"type": "MasterData", "height": 20, "dataSource": "Orders", "elements": [
      {"type": "Label", "name": "Who", "text": "[Orders.customer] [ROUND(amount, 2]",
       "fontName": "Liberation Sans"}]},
    {"type": "DetailData", "height": 20, "dataSource": "Lines", "elements": [
      {"type": "Subreport", "name": "Notes", "subReportFile": "notes.json"}]},
    {"type": "Summary", "height": 20, "elements": [
      {"type": "Label", "name": "Total", "text": "[SUM(amount)]", "fontName": "Liberation Sans"}]}]})");
  // The run binds both data sources, so the checks that need the bound data (field names,
  // ambiguity) can take place.
  const std::string file = dir.File("totals.json");
  const ProcessResult r = RunProcess({KorvelBin(), "check", file, "-q", "--strict", "--data",
                                      "Orders=" + dir.File("orders.csv"), "--data", "Lines=" + dir.File("lines.csv")});
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  // Character positions count from 1 and include the brackets. In "[Orders.customer]
  // [ROUND(amount, 2]" the "(" is character 25. In "[SUM(amount)]", character 6 is the "a" of
  // amount. The output is compared whole, so both the order and the final count matter.
  const std::string expected =
      file + ": warning: band 1 (GroupHeader): groupCondition \"custmer\": \"custmer\" at character 1 is no field "
             "of \"Orders\", the data source of its master band, nor a variable (did you mean \"customer\"?): it "
             "reads nothing\n" +
      file + ": warning: band 2 (MasterData), element 1 \"Who\": text \"[Orders.customer] [ROUND(amount, 2]\": "
             "the bracket \"(\" at character 25 is not closed\n" +
      file + ": warning: band 3 (DetailData), element 1 \"Notes\": subreport \"notes.json\" is not found (looked "
             "for " + dir.File("notes.json") + "): nothing is drawn\n" +
      file + ": warning: band 4 (Summary), element 1 \"Total\": text \"[SUM(amount)]\": SUM(amount) at character 6 "
             "is ambiguous: \"Orders\" and \"Lines\" both have a field \"amount\"; here it reads \"Lines\" (the "
             "innermost data source of this band that has it); write SUM(Lines.amount) to say so\n"
             "4 warnings\n";
  EXPECT_EQ(r.Out, expected);

  // Mended, the same run passes.
  std::string mended = ReadFile(file);
  // Each text to replace must appear in the file, and only its first occurrence is changed. If one
  // is absent, find returns npos and replace throws std::out_of_range.
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"custmer", "customer"},
                                 {"amount, 2]", "amount, 2)]"}, {"SUM(amount)", "SUM(Lines.amount)"}})
    mended.replace(mended.find(from), from.size(), to);
  WriteFile(file, mended);
  // An empty band list is accepted, so writing this file is enough to settle the missing-subreport
  // warning.
  WriteFile(dir.File("notes.json"), R"({"version": "2.0", "bands": []})");
  const ProcessResult ok = RunProcess({KorvelBin(), "check", file, "-q", "--strict", "--data",
                                       "Orders=" + dir.File("orders.csv"), "--data", "Lines=" + dir.File("lines.csv")});
  EXPECT_EQ(ok.ExitCode, 0) << ok.Out << ok.Err;
  EXPECT_EQ(ok.Out, "");
}

// The arguments of examples/NAME.args: one a line, empty lines and "#" lines skipped.
std::vector<std::string> ExampleArgs(const std::string& path) {
  // A file that is missing or cannot be read never yields a line, so an example without an .args
  // file is checked with no extra arguments.
  std::vector<std::string> args;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // A carriage return left over from a CRLF file is removed, so a line made only of "\r" counts
    // as empty and is skipped.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    args.push_back(line);
  }
  return args;
}

TEST(CheckCommand, BundledExamplesWithTheirDataHaveNothingToWarnAbout) {
  if (!HaveProgram("env")) GTEST_SKIP() << "env is needed";
  // Run from the repository's top folder, as make demo renders them; pictures and fonts
  // depend on the machine and are left out.
  for (const auto& entry : std::filesystem::directory_iterator(SourceDir() + "/examples")) {
    if (entry.path().extension() != ".json") continue;
    SCOPED_TRACE(entry.path().filename().string());
    // "env -C" runs the command from the source folder, so the relative paths in the .args files
    // and in the report resolve just as they do when the examples are rendered from there.
    std::vector<std::string> argv = {"env", "-C", SourceDir(), KorvelBin(), "check", "-q",
                                     "examples/" + entry.path().filename().string()};
    std::filesystem::path args = entry.path();
    args.replace_extension(".args");
    for (const std::string& a : ExampleArgs(args.string())) argv.push_back(a);
    const ProcessResult r = RunProcess(argv);
    // With its data bound, each example must pass with exit 0. Only image and font warnings, which
    // depend on the machine, are left out of the comparison.
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    std::string unexpected;
    size_t at = 0;
    while ((at = r.Out.find(": warning: ", at)) != std::string::npos) {
      const size_t end = r.Out.find('\n', at);
      const std::string line = r.Out.substr(at, end - at);
      if (!Contains(line, "image \"") && !Contains(line, "font \"")) unexpected += line + "\n";
      at = end;
    }
    EXPECT_EQ(unexpected, "");
  }
}

}  // namespace
}  // namespace korvel::test

namespace korvel::test {
namespace {

// Characters an element's font lacks: those another installed face has are listed
// with that face (not a warning); those no installed face has are a warning naming
// the element, which --strict turns into a failure. U+10FFFD is in no font.
TEST(CheckCommand, ListsCharactersNoInstalledFontHas) {
  // fc-list comes from fontconfig. The test needs Liberation Sans and at least one font that
  // covers Arabic, otherwise it is skipped.
  const std::string fonts = RunProcess({"fc-list", ":", "family"}).Out;
  if (fonts.find("Liberation Sans") == std::string::npos || RunProcess({"fc-list", ":lang=ar"}).Out.empty())
    GTEST_SKIP() << "Liberation Sans and an Arabic font are needed";
  TempDir dir;
  // The Memo text uses JSON surrogate-pair escapes for the character that no font has, placed
  // twice, and also includes a zero-width joiner.
  WriteFile(dir.File("cover.json"), R"({"version": "2.0", "bands": [{"type": "Title", "height": 60, "elements": [
    {"type": "Label", "name": "Plain", "width": 200, "height": 16, "text": "Total [Amount]", "fontName": "Liberation Sans"},
    {"type": "Label", "name": "Arabic", "top": 20, "width": 200, "height": 16, "text": "Total فاتورة",
     "fontName": "Liberation Sans"},
    {"type": "Memo", "name": "Nowhere", "top": 40, "width": 200, "height": 16, "text": "a\u200D\udbff\udffd b\udbff\udffd",
     "fontName": "Liberation Sans"}]}]})");
  const ProcessResult r = RunProcess({KorvelBin(), "check", dir.File("cover.json")});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  // Letters that Liberation Sans lacks but another face has are listed by code point under "font
  // fallback", followed by the path of the face used. They are a note, not a warning.
  EXPECT_NE(r.Out.find("font fallback:\n  element \"Arabic\" of band 1 (Title): \"فاتورة\" (U+0641 U+0627 U+062A U+0648 "
                       "U+0631 U+0629) set in /"),
            std::string::npos)
      << r.Out;
  // Every character of "Plain" is in its own font, so that element is not mentioned at all.
  EXPECT_EQ(r.Out.find("\"Plain\""), std::string::npos) << r.Out;
  // The missing character appears twice in the text but is named once. Exactly one warning
  // results, and the zero-width joiner is not reported.
  EXPECT_NE(r.Out.find("warning: element \"Nowhere\" of band 1 (Title): no installed font has \"\xF4\x8F\xBF\xBD\" "
                       "(U+10FFFD): they are drawn as empty boxes\n1 warning\n"),
            std::string::npos)
      << r.Out;
  // The same report, which exits 0 without --strict, fails once --strict makes that single warning
  // count.
  EXPECT_EQ(RunProcess({KorvelBin(), "check", "--strict", dir.File("cover.json")}).ExitCode, 1);
}

}  // namespace
}  // namespace korvel::test
