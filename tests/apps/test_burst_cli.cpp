// korvel render --burst: one PDF per value of a master field, the names of the files and
// the command-line errors.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace korvel::test {
namespace {

namespace fs = std::filesystem;

// Runs korvel render --burst, which writes one PDF per distinct value of a master field, and
// checks the files with pdftotext, pdfinfo and qpdf. Each file's name comes from the -o pattern,
// with {FIELD} or {field name} replaced by the value. Contains, Lines and FilesIn read back the
// results: stdout lists each written path on its own line, in the order of the data. The tests
// cover the invoice example with totals and page numbers per file, names made from hostile values
// and their collision suffixes, and command lines that must fail with nothing written. They also
// cover --shard and --shard-from-env, which split one burst across runs that together write the
// same files byte for byte.
bool Contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

// Splits at each newline; any text after the last newline is dropped.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
    out.push_back(text.substr(from, nl - from));
  return out;
}

// Returns a set, so comparisons ignore the order in which the directory is iterated.
std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// The arguments of examples/invoice.args: one a line, empty lines and "#" lines skipped.
std::vector<std::string> InvoiceArgs() {
  // If the file cannot be opened, getline fails at once and the list is empty.
  std::vector<std::string> args;
  std::ifstream in(SourceDir() + "/examples/invoice.args");
  std::string line;
  while (std::getline(in, line)) {
    // Drops a carriage return, so a file with CRLF line ends gives the same arguments.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    args.push_back(line);
  }
  return args;
}

// Codes one a page, with page numbers and a count of the file's records.
const char* const kCodesReport = R"({"version": "2.0",
  "page": {"width": 300, "height": 200, "margin": 10},
  "bands": [
    {"type": "MasterData", "height": 20, "dataSource": "Codes", "elements": [
      {"type": "Label", "left": 0, "top": 0, "width": 280, "height": 20, "text": "code <[code]> item [item]",
       "fontName": "Liberation Sans"}]},
    {"type": "Summary", "height": 20, "elements": [
      {"type": "Label", "left": 0, "top": 0, "width": 280, "height": 20, "text": "[COUNT()] records",
       "fontName": "Liberation Sans"}]},
    {"type": "PageFooter", "height": 20, "elements": [
      {"type": "Label", "left": 0, "top": 0, "width": 280, "height": 20,
       "text": "Page [PageNo] of [TotalPages]", "fontName": "Liberation Sans"}]}
  ]})";

// Each test gets fresh config and dir folders; dir holds codes.json and an empty out folder.
class BurstCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without these tools the files cannot be read or checked, so the test is skipped instead of
    // failed.
    if (!HaveProgram("pdftotext") || !HaveProgram("pdfinfo") || !HaveProgram("qpdf") || !HaveProgram("env"))
      GTEST_SKIP() << "qpdf, poppler-utils and env are needed";
    // The invoice's logo is named relative to the documents folder, as in make demo.
    WriteFile(config.File("user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"" + SourceDir() + "/examples\"\n");
    WriteFile(dir.File("codes.json"), kCodesReport);
    // out exists before each run, because a missing output folder is itself an error, as
    // WrongCommandLinesAndFailuresWriteNothing shows.
    fs::create_directory(dir.File("out"));
  }
  ProcessResult Korvel(std::vector<std::string> args) {
    args.insert(args.begin(), KorvelBin());
    return RunProcess(args);
  }
  // The invoice example from the repository's top folder, with REPORT in place of
  // examples/invoice.json.
  ProcessResult BurstInvoices(const std::string& report, const std::string& pattern) {
    // env -C makes the source tree the working directory, so relative paths in the report and in
    // invoice.args resolve there. XDG_CONFIG_HOME points at the config folder holding
    // user-dirs.dirs.
    std::vector<std::string> argv = {"env",  "-C",    SourceDir(), "XDG_CONFIG_HOME=" + config.Path(),
                                     KorvelBin(), "render", report,  "--burst",
                                     "number", "-o",   pattern};
    // The example's own arguments come after --burst number and the -o pattern.
    for (const std::string& a : InvoiceArgs()) argv.push_back(a);
    return RunProcess(argv);
  }
  // pdftotext with "-" writes the text to stdout, where RunProcess captures it.
  std::string Text(const std::string& pdf) { return RunProcess({"pdftotext", "-layout", pdf, "-"}).Out; }
  // Reads the Pages entry from pdfinfo's output.
  std::string Pages(const std::string& pdf) { return InfoValue(RunProcess({"pdfinfo", pdf}).Out, "Pages"); }
  // qpdf --check must exit with 0; on failure, both of its streams are printed.
  void ExpectValidPdf(const std::string& pdf) {
    const ProcessResult check = RunProcess({"qpdf", "--check", pdf});
    EXPECT_EQ(check.ExitCode, 0) << pdf << ": " << check.Out << check.Err;
  }

  TempDir config;
  TempDir dir;
};

// {FIELD} stands for the value of the burst field number, so each invoice number names a file.
TEST_F(BurstCli, InvoiceExampleGivesOnePdfPerInvoiceWithItsOwnLinesTotalAndPages) {
  const std::string out = dir.File("out");
  const ProcessResult r = BurstInvoices("examples/invoice.json", out + "/{FIELD}.pdf");
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  // A successful burst prints nothing on stderr.
  EXPECT_EQ(r.Err, "");
  // One line per file written, in the order of the data.
  EXPECT_EQ(Lines(r.Out), (std::vector<std::string>{out + "/INV-2026-0101.pdf", out + "/INV-2026-0102.pdf",
                                                     out + "/INV-2026-0103.pdf"}));
  EXPECT_EQ(FilesIn(out), (std::set<std::string>{"INV-2026-0101.pdf", "INV-2026-0102.pdf", "INV-2026-0103.pdf"}));

  const struct {
    const char* Number;
    const char* Customer;
    const char* Total;
    std::vector<const char*> Items;
  } invoices[] = {
      {"INV-2026-0101", "Anadolu Gıda A.Ş.", "226.60", {"Türk kahvesi", "Lokum"}},
      {"INV-2026-0102", "Café Crème SARL", "184.90", {"Crème brûlée kit", "Pâte à tartiner"}},
      {"INV-2026-0103", "Fjord Seafood AS", "223.40", {"Zeytinyağı", "Baharat seti", "Fındık ezmesi"}},
  };
  // Each file must hold only its own invoice: its number, customer, total and items on a single
  // page, and none of the other invoices' numbers, totals or items.
  for (const auto& inv : invoices) {
    SCOPED_TRACE(inv.Number);
    const std::string pdf = out + "/" + inv.Number + ".pdf";
    ExpectValidPdf(pdf);
    EXPECT_EQ(Pages(pdf), "1");
    const std::string text = Text(pdf);
    EXPECT_TRUE(Contains(text, inv.Number)) << text;
    EXPECT_TRUE(Contains(text, inv.Customer)) << text;
    EXPECT_TRUE(Contains(text, inv.Total)) << text;
    EXPECT_TRUE(Contains(text, "Page 1 of 1")) << text;
    for (const char* item : inv.Items) EXPECT_TRUE(Contains(text, item)) << text;
    for (const auto& other : invoices) {
      if (&other == &inv) continue;
      EXPECT_FALSE(Contains(text, other.Number)) << text;
      EXPECT_FALSE(Contains(text, other.Total)) << text;
      for (const char* item : other.Items) EXPECT_FALSE(Contains(text, item)) << text;
    }
  }
}

TEST_F(BurstCli, AnInvoiceOverSeveralPagesNumbersThemWithinItsFile) {
  // The invoice on a shorter page: 0101 (three lines) and 0103 (four) run onto a second page.
  std::string report = ReadFile(SourceDir() + "/examples/invoice.json");
  // Changing the page height from 842 to 400 makes invoices with three or four lines need a second
  // page. The 13 is the length of "\"height\": 842".
  const size_t at = report.find("\"height\": 842");
  ASSERT_NE(at, std::string::npos);
  report.replace(at, 13, "\"height\": 400");
  WriteFile(dir.File("short.json"), report);
  const std::string out = dir.File("out");
  // {number} names the burst field directly, in place of {FIELD}.
  const ProcessResult r = BurstInvoices(dir.File("short.json"), out + "/invoice-{number}.pdf");
  ASSERT_EQ(r.ExitCode, 0) << r.Err;

  const struct {
    const char* Number;
    const char* Pages;
  } files[] = {{"INV-2026-0101", "2"}, {"INV-2026-0102", "1"}, {"INV-2026-0103", "2"}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.Number);
    const std::string pdf = out + "/invoice-" + f.Number + ".pdf";
    ExpectValidPdf(pdf);
    ASSERT_EQ(Pages(pdf), f.Pages);
    const std::string text = Text(pdf);
    // Page numbers and TotalPages restart in every file: invoice 0101 shows "Page 1 of 2" and
    // "Page 2 of 2".
    for (int p = 1; p <= std::stoi(f.Pages); ++p)
      EXPECT_TRUE(Contains(text, "Page " + std::to_string(p) + " of " + f.Pages)) << text;
    // No file reaches a third page. If numbering ran on from one invoice to the next, 0103 would
    // show pages 4 and 5.
    EXPECT_FALSE(Contains(text, "Page 3")) << text;
  }
}

TEST_F(BurstCli, HostileValuesGiveSafeNamesInsideTheFolderAndCollisionsGetSuffixes) {
  // A 300-character value, which is cut to 120 characters in its file name.
  const std::string longValue(300, 'L');
  // Values of one code apart from each other ("a/b" at rows 2 and 11) share a file.
  WriteFile(dir.File("codes.csv"), "code,item\n"
                                   "../x,1\n"
                                   "a/b,2\n"
                                   ",3\n"
                                   "..,4\n" +
                                       longValue + ",5\n"
                                       "\"tab\there\",6\n"
                                       "\"line\nbreak\",7\n"
                                       "a_b,8\n"
                                       "A_B,9\n"
                                       "-rf,10\n"
                                       "a/b,11\n"
                                       "/etc/passwd,12\n");
  const std::string out = dir.File("out");
  // Every file must land inside out, whatever its value contains.
  const ProcessResult r = Korvel({"render", dir.File("codes.json"), "--burst", "code", "-o", out + "/{FIELD}.pdf",
                                  "--data", "Codes=" + dir.File("codes.csv")});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;

  // In order of first appearance: "../x" becomes _._x (the leading dot and the slash replaced),
  // "a/b" becomes a_b, the empty value _, ".." __, the long value 120 L's, and tab and line break
  // _. "-rf" becomes _rf and "/etc/passwd" _etc_passwd. "a_b" then meets a_b.pdf and gets -2;
  // "A_B" matches both when case is ignored and gets -3. The repeated "a/b" adds no new name.
  const std::vector<std::string> names = {"_._x.pdf",      "a_b.pdf",       "_.pdf",   "__.pdf",
                                          std::string(120, 'L') + ".pdf",  "tab_here.pdf", "line_break.pdf",
                                          "a_b-2.pdf",     "A_B-3.pdf",     "_rf.pdf", "_etc_passwd.pdf"};
  std::vector<std::string> expectedOut;
  for (const std::string& n : names) expectedOut.push_back(out + "/" + n);
  EXPECT_EQ(Lines(r.Out), expectedOut);
  EXPECT_EQ(FilesIn(out), std::set<std::string>(names.begin(), names.end()));
  // Nothing was written beside the folder.
  EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"codes.json", "codes.csv", "out"}));

  for (const std::string& n : names) ExpectValidPdf(out + "/" + n);
  // Rows 2 and 11 share a_b.pdf, so its Summary counts 2 records on one page. Row 8's value "a_b"
  // maps to the same name, but it is a different value and went to a_b-2.pdf instead.
  const std::string ab = Text(out + "/a_b.pdf");
  EXPECT_TRUE(Contains(ab, "code <a/b> item 2")) << ab;
  EXPECT_TRUE(Contains(ab, "code <a/b> item 11")) << ab;
  EXPECT_TRUE(Contains(ab, "2 records")) << ab;
  EXPECT_TRUE(Contains(ab, "Page 1 of 1")) << ab;
  EXPECT_FALSE(Contains(ab, "item 8")) << ab;
  const std::string ab2 = Text(out + "/a_b-2.pdf");
  EXPECT_TRUE(Contains(ab2, "code <a_b> item 8")) << ab2;
  // COUNT() counts only the records in this file.
  EXPECT_TRUE(Contains(ab2, "1 records")) << ab2;
  // The ".." and empty values print as themselves inside the PDFs; only their file names are
  // changed.
  EXPECT_TRUE(Contains(Text(out + "/__.pdf"), "code <..> item 4"));
  EXPECT_TRUE(Contains(Text(out + "/_.pdf"), "item 3"));
}

TEST_F(BurstCli, WrongCommandLinesAndFailuresWriteNothing) {
  WriteFile(dir.File("codes.csv"), "code,item\nfirst,1\ncodes,2\n");
  const std::string report = dir.File("codes.json");
  const std::string data = "Codes=" + dir.File("codes.csv");
  const std::string out = dir.File("out");
  // Status 2 marks command lines refused outright. Status 1 marks cases that depend on the files
  // or the data: a missing folder, an unknown field, and a name that would overwrite the data
  // file. Err is a fragment that must appear in stderr.
  const struct {
    std::vector<std::string> Args;
    int Exit;
    std::string Err;
  } cases[] = {
      {{report, "--burst", "code", "-o", out + "/x.pdf", "--data", data}, 2, "-o needs {FIELD} (or {code})"},
      {{report, "--burst", "code", "-o", out + "/{FIELD}/x.pdf", "--data", data}, 2, "not in its folder"},
      {{report, "--burst", "code", "-o", "-", "--data", data}, 2, "-o - (standard output)"},
      {{report, report, "--burst", "code", "-o", out + "/{FIELD}.pdf", "--data", data}, 2, "one report file"},
      {{report, "--burst", "code", "--burst", "item", "-o", out + "/{FIELD}.pdf"}, 2, "--burst is given twice"},
      {{report, "--burst=", "-o", out + "/{FIELD}.pdf"}, 2, "--burst needs a field name"},
      {{report, "--burst", "code", "-o", dir.File("missing/{FIELD}.pdf"), "--data", data},
       1,
       "Output folder \"" + dir.File("missing") + "\" does not exist"},
      {{report, "--burst", "colour", "-o", out + "/{FIELD}.pdf", "--data", data},
       1,
       "Burst field \"colour\": data source \"Codes\""},
      // The second value's file would replace the data file: refused before the first
      // file is written.
      {{report, "--burst", "code", "-o", dir.File("{FIELD}.csv"), "--data", data},
       1,
       "is the data file \"" + dir.File("codes.csv") + "\""},
  };
  // Each case is a render command and none may print to stdout.
  for (const auto& c : cases) {
    std::vector<std::string> args = {"render"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const ProcessResult r = Korvel(args);
    SCOPED_TRACE(c.Err);
    EXPECT_EQ(r.ExitCode, c.Exit) << r.Err;
    EXPECT_TRUE(Contains(r.Err, c.Err)) << r.Err;
    EXPECT_EQ(r.Out, "");
  }
  // After all the cases, out is still empty, dir holds only what it had, and the data file is
  // unchanged. So the clash with codes.csv was caught before any file was written.
  EXPECT_TRUE(FilesIn(out).empty());
  EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"codes.json", "codes.csv", "out"}));
  EXPECT_EQ(ReadFile(dir.File("codes.csv")), "code,item\nfirst,1\ncodes,2\n");
  // The pages command accepts no --burst.
  EXPECT_EQ(Korvel({"pages", report, "--burst", "code"}).ExitCode, 2);

  // --quiet: the files, and nothing on either stream.
  const ProcessResult quiet =
      Korvel({"render", report, "--burst", "Codes.code", "-o", out + "/{FIELD}.pdf", "--data", data, "-q"});
  // The field may be qualified by its data source, as Codes.code. With -q nothing is printed, yet
  // both files are written, named after their values.
  ASSERT_EQ(quiet.ExitCode, 0) << quiet.Err;
  EXPECT_EQ(quiet.Out + quiet.Err, "");
  EXPECT_EQ(FilesIn(out), (std::set<std::string>{"first.pdf", "codes.pdf"}));
}

TEST_F(BurstCli, ShardsWriteDisjointPartsOfTheWholeBurstWithTheSameNamesAndBytes) {
  // Twenty values, two of which differ only in case (the second gets "-2" in the whole
  // burst, and must in whichever shard writes it), and a value split over two runs.
  std::string csv = "code,item\n";
  // i * 7 gives C0, C7 and so on up to C119, 18 distinct codes. C0 comes back in the last row, so
  // that value's rows are not adjacent. With a_b and A_B, the data has 20 values.
  for (int i = 0; i < 18; ++i) csv += "C" + std::to_string(i * 7) + "," + std::to_string(i) + "\n";
  csv += "a_b,40\nA_B,41\nC0,42\n";
  WriteFile(dir.File("codes.csv"), csv);
  const std::string data = "Codes=" + dir.File("codes.csv");
  auto render = [&](const std::string& folder, std::vector<std::string> extra) {
    fs::create_directories(dir.File(folder));
    // SOURCE_DATE_EPOCH is fixed so that separate runs can be compared byte for byte, and
    // SHARD_NUMBER=3 feeds --shard-from-env.
    std::vector<std::string> argv = {"env", "SOURCE_DATE_EPOCH=1717245296", "SHARD_NUMBER=3", KorvelBin(), "render",
                                     dir.File("codes.json"), "--burst", "code", "-o",
                                     dir.File(folder) + "/{FIELD}.pdf", "--data", data};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return RunProcess(argv);
  };
  const ProcessResult whole = render("whole", {});
  ASSERT_EQ(whole.ExitCode, 0) << whole.Err;
  const std::set<std::string> all = FilesIn(dir.File("whole"));
  ASSERT_EQ(all.size(), 20u);
  // a_b comes first, so A_B, equal to it when case is ignored, is the second and gets -2 in
  // whichever run writes it.
  EXPECT_TRUE(all.count("A_B-2.pdf"));

  std::vector<std::string> written;  // every shard's list of files, by name
  for (int k = 0; k < 4; ++k) {
    // Shards 0 to 2 come from --shard K/4 and shard 3 from the variable SHARD_NUMBER, all written
    // into one shared folder.
    const ProcessResult r = k == 3 ? render("shards", {"--shard-from-env", "SHARD_NUMBER/4"})
                                   : render("shards", {"--shard", std::to_string(k) + "/4"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const std::vector<std::string> lines = Lines(r.Out);
    EXPECT_FALSE(lines.empty()) << "shard " << k << " wrote nothing";
    for (const std::string& line : lines) written.push_back(fs::path(line).filename().string());
  }
  // Each file was written by exactly one shard, and the shards made the whole burst.
  std::sort(written.begin(), written.end());
  // On the sorted names, adjacent_find finds any name that was written by two shards.
  EXPECT_EQ(std::adjacent_find(written.begin(), written.end()), written.end());
  EXPECT_EQ(std::set<std::string>(written.begin(), written.end()), all);
  EXPECT_EQ(FilesIn(dir.File("shards")), all);
  for (const std::string& name : all)
    EXPECT_TRUE(ReadFile(dir.File("shards/" + name)) == ReadFile(dir.File("whole/" + name))) << name;

  // A rerun of one shard writes the same files again.
  const ProcessResult first = render("again", {"--shard", "1/4"});
  const ProcessResult again = render("again", {"--shard=1/4"});
  ASSERT_EQ(again.ExitCode, 0) << again.Err;
  EXPECT_EQ(again.Out, first.Out);
  for (const std::string& name : FilesIn(dir.File("again")))
    EXPECT_TRUE(ReadFile(dir.File("again/" + name)) == ReadFile(dir.File("whole/" + name))) << name;

  // One shard of one is the whole burst.
  ASSERT_EQ(render("one", {"--shard", "0/1"}).ExitCode, 0);
  EXPECT_EQ(FilesIn(dir.File("one")), all);
}

TEST_F(BurstCli, WrongShardsAreRefusedBeforeAnythingIsWritten) {
  WriteFile(dir.File("codes.csv"), "code,item\nfirst,1\ncodes,2\n");
  const std::string out = dir.File("out");
  const struct {
    std::vector<std::string> Args;
    std::string Err;
  } cases[] = {
      {{"--burst", "code", "--shard", "4/4"}, "--shard 4/4: the shard must be from 0 to 3 (shards are counted from 0)"},
      {{"--burst", "code", "--shard", "0/0"}, "the number of shards must be from 1 to 1000000"},
      {{"--burst", "code", "--shard", "1"}, "--shard 1: expected K/N"},
      {{"--burst", "code", "--shard", "-1/4"}, "--shard -1/4: expected K/N"},
      {{"--burst", "code", "--shard", "a/4"}, "--shard a/4: expected K/N"},
      {{"--burst", "code", "--shard", "0/4", "--shard-from-env", "SHARD_NUMBER/4"}, "given twice"},
      {{"--burst", "code", "--shard-from-env", "NO_SUCH_SHARD_VARIABLE/4"},
       "the environment variable NO_SUCH_SHARD_VARIABLE is not set"},
      {{"--burst", "code", "--shard-from-env", "SHARD_NUMBER/2"},
       "SHARD_NUMBER is \"3\", not a shard number from 0 to 1"},
      {{"--burst", "code", "--shard-from-env", "BAD_SHARD/2"}, "BAD_SHARD is \"1; rm\", not a shard number"},
      {{"--burst", "code", "--shard-from-env", "3/4"}, "expected VAR/N"},
      {{"--shard", "0/4"}, "give --burst FIELD too"},
  };
  // 4/4 is out of range because shards are counted from 0, and 0/0 has no shard. "1", "-1/4" and
  // "a/4" are not K/N, and --shard with --shard-from-env is refused. "3/4" names no variable,
  // SHARD_NUMBER's 3 is too large when N is 2, and --shard needs --burst.
  for (const auto& c : cases) {
    // env -u makes sure NO_SUCH_SHARD_VARIABLE is unset, while BAD_SHARD holds text that is not a
    // number.
    std::vector<std::string> argv = {"env", "-u", "NO_SUCH_SHARD_VARIABLE", "SHARD_NUMBER=3", "BAD_SHARD=1; rm",
                                     KorvelBin(), "render", dir.File("codes.json"), "-o", out + "/{FIELD}.pdf",
                                     "--data", "Codes=" + dir.File("codes.csv")};
    argv.insert(argv.end(), c.Args.begin(), c.Args.end());
    const ProcessResult r = RunProcess(argv);
    SCOPED_TRACE(c.Err);
    // Every wrong shard is a usage error with status 2.
    EXPECT_EQ(r.ExitCode, 2) << r.Err;
    EXPECT_TRUE(Contains(r.Err, c.Err)) << r.Err;
  }
  // Each case was refused before any file was written.
  EXPECT_TRUE(FilesIn(out).empty());
}

}  // namespace
}  // namespace korvel::test
