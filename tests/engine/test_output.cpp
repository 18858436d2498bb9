// PDF export entry points: single and several reports, into a file, a stream or memory,
// document information, events, cancellation, page counting and the no-truncated-file
// rule. The PDFs are checked with qpdf and poppler's pdftotext and pdfinfo.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/uCsvDataSet.h"
#include "engine/uReportEngine.h"
#include "engine/uReportEngineRun.h"
#include "platform/Messages.h"
#include "report/uReportDef.h"
#include "support/TestSupport.h"

namespace korvel::test {
namespace {

// A report of 200-point pages (margins 10, footer 20): master bands of 50 points fit
// three to a page. Every band names itself and the page footer prints the numbers.
std::string ListingReport(const std::string& title, int startPage = 1, const std::string& pdfAuthor = "") {
  // The pdf object gets an author key only when one is given, so a report without it leaves the
  // author to the engine. The title is placed into the JSON unescaped, so callers pass plain
  // words.
  std::string pdf = "\"pdf\": {\"title\": \"" + title + "\"";
  if (!pdfAuthor.empty()) pdf += ", \"author\": \"" + pdfAuthor + "\"";
  pdf += "}";
  // Worked numbers: a 200-point page less two 10-point margins and the 20-point footer leaves 160
  // points, room for three 50-point bands. The seven CSV rows then fill pages of 3, 3 and 1, hence
  // the "of 3" the tests expect.
  return R"({"version": "2.0",
  "page": {"width": 300, "height": 200, "margin": 10, "startPageNumber": )" +
         std::to_string(startPage) + R"(},
  )" + pdf + R"(,
  "bands": [
    {"type": "MasterData", "height": 50, "dataSource": "Items", "elements": [
      {"type": "Label", "left": 0, "top": 0, "width": 200, "height": 20,
       "text": ")" + title + R"( item [name]", "fontName": "Liberation Sans"}]},
    {"type": "PageFooter", "height": 20, "elements": [
      {"type": "Label", "left": 0, "top": 0, "width": 200, "height": 20,
       "text": ")" + title + R"( page [PageNo] of [TotalPages]", "fontName": "Liberation Sans"}]}
  ]})";
}

std::string PdfText(const std::string& pdf) {
  // -layout keeps each page's line layout and "-" sends the text to standard output. A failing
  // exit is recorded, but the output is still returned for the caller's own checks.
  const ProcessResult r = RunProcess({"pdftotext", "-layout", pdf, "-"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  return r.Out;
}

std::string PdfInfo(const std::string& pdf) {
  // pdfinfo prints "Key: value" lines, which InfoValue reads.
  const ProcessResult r = RunProcess({"pdfinfo", pdf});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  return r.Out;
}

void ExpectValidPdf(const std::string& pdf) {
  // qpdf --check exits with 0 only when it finds the file's structure sound; its output is shown
  // on failure.
  const ProcessResult r = RunProcess({"qpdf", "--check", pdf});
  EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
}

bool Contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }


// Names of the files in a folder (to see that no temporary file is left behind).
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  // The names are sorted because directory_iterator gives no fixed order, and listings taken
  // before and after a run are compared whole.
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp skips the test body as well, so no test here runs without the three
    // tools.
    if (!HaveProgram("qpdf") || !HaveProgram("pdftotext") || !HaveProgram("pdfinfo"))
      GTEST_SKIP() << "qpdf and poppler-utils are needed";
    std::string csv = "name\n";
    // The CSV has a header and seven rows, n1 to n7: the data behind the three-page listing.
    for (int i = 1; i <= 7; ++i) csv += "n" + std::to_string(i) + "\n";
    WriteFile(dir.File("items.csv"), csv);
    items.FileName = dir.File("items.csv");
    items.Open();
    engine.SetDataSource("Items", &items);
    engine.SetOnBeforeRender([this](TComponent*) { events.push_back("before"); });
    engine.SetOnAfterRender([this](TComponent*) { events.push_back("after"); });
    // Each page is announced before it is drawn. Setting cancel on page cancelAt stops the run
    // there, and the default -1 never matches a page.
    engine.SetOnBeforePage([this](TComponent*, int page, int total, bool& cancel) {
      events.push_back("page " + std::to_string(page) + "/" + std::to_string(total));
      cancel = page == cancelAt;
    });
    // This event fires after a page is drawn, so a cancelled page shows "page" without "done".
    engine.SetOnPageRendered([this](TComponent*, int page, int total) {
      events.push_back("done " + std::to_string(page) + "/" + std::to_string(total));
    });
  }

  std::string Report(const std::string& name, const std::string& json) {
    WriteFile(dir.File(name), json);
    return dir.File(name);
  }

  TempDir dir;
  TCsvDataSet items;
  TReportEngine engine;
  std::vector<std::string> events;
  int cancelAt = -1;
};

// The events show the order of one run: before, then a page/done pair for each page with the final
// total already known, then after.
TEST_F(OutputTest, SingleReportWithTotalPagesAndEvents) {
  const std::string report = Report("a.json", ListingReport("Alpha"));
  const std::string out = dir.File("a.pdf");
  engine.ExportPDF(report, out);

  ExpectValidPdf(out);
  const std::string text = PdfText(out);
  EXPECT_TRUE(Contains(text, "Alpha item n1")) << text;
  EXPECT_TRUE(Contains(text, "Alpha item n7")) << text;
  EXPECT_TRUE(Contains(text, "Alpha page 1 of 3")) << text;
  EXPECT_TRUE(Contains(text, "Alpha page 3 of 3")) << text;
  EXPECT_EQ(InfoValue(PdfInfo(out), "Pages"), "3");
  EXPECT_EQ(engine.ReportFile(), report);
  EXPECT_EQ(events, (std::vector<std::string>{"before", "page 1/3", "done 1/3", "page 2/3", "done 2/3", "page 3/3",
                                              "done 3/3", "after"}));
  // Once the export has returned, the engine no longer fires events.
  EXPECT_FALSE(TReportEngineRun::Of(engine).FireEvents());
}

// startPageNumber 5 makes the printed numbers 5 to 7, with TotalPages 5 + 3 - 1 = 7.
// CountReportPages still counts 3 pages and, being no export, fires no event.
TEST_F(OutputTest, StartPageNumberShiftsTotalPagesButNotTheCount) {
  const std::string report = Report("a.json", ListingReport("Alpha", 5));
  TReportPage page;
  page.LoadFromFile(report);
  EXPECT_EQ(engine.CountReportPages(page), 3);
  EXPECT_TRUE(events.empty()) << "counting fires no event";

  engine.ExportPDF(report, dir.File("a.pdf"));
  const std::string text = PdfText(dir.File("a.pdf"));
  EXPECT_TRUE(Contains(text, "Alpha page 5 of 7")) << text;
  EXPECT_TRUE(Contains(text, "Alpha page 7 of 7")) << text;
}

// A report with no bands still makes one page.
TEST_F(OutputTest, CountOfAReportWithoutDataIsOne) {
  TReportPage page;
  page.LoadFromString(R"({"version": "2.0", "bands": []})");
  EXPECT_EQ(engine.CountReportPages(page), 1);
}

// The report's pdf author and title are used when the engine sets none. An engine author or
// subject takes over, while the title, not set on the engine, still comes from the report.
TEST_F(OutputTest, DocumentInformationFromEngineOrReport) {
  const std::string report = Report("a.json", ListingReport("Alpha", 1, "Report Author"));
  engine.ExportPDF(report, dir.File("r.pdf"));
  std::string info = PdfInfo(dir.File("r.pdf"));
  EXPECT_EQ(InfoValue(info, "Author"), "Report Author") << info;
  EXPECT_EQ(InfoValue(info, "Title"), "Alpha") << info;

  engine.SetPdfAuthor("Engine Author");
  engine.SetPdfSubject("Engine Subject");
  engine.ExportPDF(report, dir.File("e.pdf"));
  info = PdfInfo(dir.File("e.pdf"));
  EXPECT_EQ(InfoValue(info, "Author"), "Engine Author") << info;
  EXPECT_EQ(InfoValue(info, "Subject"), "Engine Subject") << info;
  EXPECT_EQ(InfoValue(info, "Title"), "Alpha") << info;
}

// All six pages go into one file. The document title comes from the engine and the author from the
// first report. Each report keeps its own numbering and total, Alpha's pages come first, and
// ReportFile is left on the last file.
TEST_F(OutputTest, SeveralReportsGoIntoOneDocumentEachWithItsOwnNumbering) {
  const std::string a = Report("a.json", ListingReport("Alpha", 1, "First Author"));
  // Beta numbers its three pages from 10.
  const std::string b = Report("b.json", ListingReport("Beta", 10, "Second Author"));
  engine.SetPdfTitle("Combined");
  const std::string out = dir.File("ab.pdf");
  engine.ExportPDF(std::vector<std::string>{a, b}, out);

  ExpectValidPdf(out);
  const std::string info = PdfInfo(out);
  EXPECT_EQ(InfoValue(info, "Pages"), "6") << info;
  EXPECT_EQ(InfoValue(info, "Title"), "Combined") << info;
  EXPECT_EQ(InfoValue(info, "Author"), "First Author") << info;
  const std::string text = PdfText(out);
  EXPECT_TRUE(Contains(text, "Alpha page 3 of 3")) << text;
  EXPECT_TRUE(Contains(text, "Beta page 10 of 12")) << text;
  EXPECT_TRUE(Contains(text, "Beta page 12 of 12")) << text;
  EXPECT_LT(text.find("Alpha page 3 of 3"), text.find("Beta page 10 of 12"));
  EXPECT_EQ(engine.ReportFile(), b);
  // One before/after pair for the whole document.
  EXPECT_EQ(std::count(events.begin(), events.end(), "before"), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), "after"), 1);
  EXPECT_EQ(events.back(), "after");
  EXPECT_FALSE(TReportEngineRun::Of(engine).FireEvents());
}

// An empty list writes no file and fires no event at all.
TEST_F(OutputTest, EmptyListWritesNothingAndOneFileActsLikeTheSingleOverload) {
  engine.ExportPDF(std::vector<std::string>{}, dir.File("none.pdf"));
  EXPECT_FALSE(std::filesystem::exists(dir.File("none.pdf")));
  EXPECT_TRUE(events.empty());

  // The single-file path catches a cancellation and keeps the finished pages.
  cancelAt = 2;
  // A one-element list keeps the single report's handling. The cancel on page 2 is caught, page 1
  // is written and after still fires, unlike the several-report case, which throws.
  engine.ExportPDF(std::vector<std::string>{Report("a.json", ListingReport("Alpha"))}, dir.File("one.pdf"));
  ExpectValidPdf(dir.File("one.pdf"));
  EXPECT_EQ(InfoValue(PdfInfo(dir.File("one.pdf")), "Pages"), "1");
  EXPECT_EQ(events, (std::vector<std::string>{"before", "page 1/3", "done 1/3", "page 2/3", "after"}));
}

// Cancelling on page 1 leaves no page, so the existing file is kept, yet after still fires.
TEST_F(OutputTest, CancellingBeforeTheFirstPageWritesNoFile) {
  // A PDF without pages is no valid document: the previous file stays.
  cancelAt = 1;
  const std::string out = dir.File("out.pdf");
  WriteFile(out, "previous contents");
  engine.ExportPDF(Report("a.json", ListingReport("Alpha")), out);
  EXPECT_EQ(ReadFile(out), "previous contents");
  EXPECT_EQ(events, (std::vector<std::string>{"before", "page 1/3", "after"}));
}

TEST_F(OutputTest, CancellingSeveralReportsWritesNoFileAndKeepsTheOldOne) {
  const std::string a = Report("a.json", ListingReport("Alpha"));
  const std::string b = Report("b.json", ListingReport("Beta"));
  const std::string out = dir.File("ab.pdf");
  WriteFile(out, "previous contents");
  cancelAt = 2;
  // With several reports a cancellation is raised as EReportCancelled. The old file stays and
  // after never fires.
  EXPECT_THROW(engine.ExportPDF(std::vector<std::string>{a, b}, out), EReportCancelled);
  EXPECT_EQ(ReadFile(out), "previous contents");
  EXPECT_EQ(std::count(events.begin(), events.end(), "after"), 0);
  EXPECT_FALSE(TReportEngineRun::Of(engine).FireEvents());
}

TEST_F(OutputTest, AFailedRunLeavesNoTruncatedOrTemporaryFile) {
  const std::string good = Report("a.json", ListingReport("Alpha"));
  const std::string out = dir.File("out.pdf");
  WriteFile(out, "previous contents");
  // The listing is taken after out is written, so only files left behind by the failed runs can
  // make the listings differ.
  const std::vector<std::string> before = Listing(dir.Path());

  // A missing report among several: the loader's error, naming the file.
  try {
    engine.ExportPDF(std::vector<std::string>{good, dir.File("missing.json")}, out);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_TRUE(Contains(e.what(), "missing.json")) << e.what();
  }
  // An image that exists but is no picture ends the run.
  WriteFile(dir.File("bad.png"), "not a png at all");
  const std::string badImage = Report("img.json", R"({"version": "2.0", "bands": [
    {"type": "PageBody", "height": 50, "elements": [
      {"type": "Image", "imageFile": ")" + dir.File("bad.png") + R"("}]}]})");
  // Only std::exception is required, since the picture decoder's error type is not pinned here.
  EXPECT_THROW(engine.ExportPDF(badImage, out), std::exception);

  EXPECT_EQ(ReadFile(out), "previous contents");
  std::vector<std::string> after = Listing(dir.Path());
  // The two files this test itself created are removed before comparing.
  after.erase(std::remove(after.begin(), after.end(), "bad.png"), after.end());
  after.erase(std::remove(after.begin(), after.end(), "img.json"), after.end());
  EXPECT_EQ(after, before);
  EXPECT_EQ(std::count(events.begin(), events.end(), "after"), 0);
}

TEST_F(OutputTest, UnwritableTargetIsAnErrorNamingIt) {
  const std::string report = Report("a.json", ListingReport("Alpha"));
  // The folder is never created, so the file cannot be opened, and the error must name the full
  // target path.
  const std::string out = dir.File("no-such-folder/out.pdf");
  try {
    engine.ExportPDF(report, out);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_TRUE(Contains(e.what(), out)) << e.what();
  }
  EXPECT_EQ(std::count(events.begin(), events.end(), "after"), 0);
}

TEST_F(OutputTest, ParameterlessOverloadNeedsAReportFile) {
  try {
    engine.ExportPDF(dir.File("x.pdf"));
    FAIL() << "no error";
  } catch (const Exception& e) {
    // The parameterless overload reads ReportFile, and the message is checked word for word.
    EXPECT_STREQ(e.what(), "ReportEngine: ReportFile property is empty.");
  }
  engine.SetReportFile(Report("a.json", ListingReport("Alpha")));
  engine.ExportPDF(dir.File("x.pdf"));
  ExpectValidPdf(dir.File("x.pdf"));
}

// The stream and memory exports make the very document of the file export: the same
// bytes (with the creation date fixed), so the same pages, text and document
// information, and the same events.
TEST_F(OutputTest, StreamAndMemoryExportsWriteTheBytesOfTheFileExport) {
  // SOURCE_DATE_EPOCH fixes the creation date written into the PDF, so repeated exports can be
  // compared byte for byte.
  ScopedEnv epoch("SOURCE_DATE_EPOCH", "1717245296");
  engine.SetPdfAuthor("Engine Author");
  const std::string a = Report("a.json", ListingReport("Alpha", 1, "Report Author"));
  const std::string b = Report("b.json", ListingReport("Beta", 10));
  struct TCase {
    const char* Name;
    std::vector<std::string> Reports;
  };
  for (const TCase& c : {TCase{"one report", {a}}, TCase{"two reports", {a, b}}}) {
    SCOPED_TRACE(c.Name);
    const std::string file = dir.File("file.pdf");
    events.clear();
    engine.ExportPDF(c.Reports, file);
    const std::vector<std::string> fileEvents = events;
    const std::string expected = ReadFile(file);
    // rfind(..., 0) == 0 checks that the file begins with the PDF 1.4 header.
    ASSERT_EQ(expected.rfind("%PDF-1.4\n", 0), 0u);

    events.clear();
    std::ostringstream stream;
    engine.ExportPDF(c.Reports, stream);
    // The comparison uses == so that a failure prints the sizes, not two binary documents.
    EXPECT_TRUE(stream.str() == expected) << "stream: " << stream.str().size() << " bytes, file: " << expected.size();
    EXPECT_EQ(events, fileEvents);

    events.clear();
    // The vector is prefilled, so the check also proves that the memory export replaces its
    // contents rather than appending.
    std::vector<std::uint8_t> bytes{1, 2, 3};
    engine.ExportPDF(c.Reports, bytes);
    EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == expected) << "memory: " << bytes.size() << " bytes";
    EXPECT_EQ(events, fileEvents);
  }
  // The page overloads too, with the author of the engine over the report's.
  TReportPage page;
  page.LoadFromFile(a);
  std::vector<std::uint8_t> bytes;
  engine.ExportPDF(page, bytes);
  const std::string pdf = dir.File("page.pdf");
  WriteFile(pdf, std::string(bytes.begin(), bytes.end()));
  ExpectValidPdf(pdf);
  // The engine author set above wins over the report's "Report Author".
  EXPECT_EQ(InfoValue(PdfInfo(pdf), "Author"), "Engine Author");
  EXPECT_EQ(InfoValue(PdfInfo(pdf), "Pages"), "3");
  std::ostringstream stream;
  engine.ExportPDF(page, stream);
  // The page's stream export writes the same bytes as its memory export.
  EXPECT_TRUE(stream.str() == ReadFile(pdf));
}

TEST_F(OutputTest, MemoryExportWithoutADocumentIsEmptyAndAFailedOneLeavesTheBytes) {
  // Cancelled before the first page: no document, nothing written to the stream.
  cancelAt = 1;
  const std::string report = Report("a.json", ListingReport("Alpha"));
  std::vector<std::uint8_t> bytes{1, 2, 3};
  // With no document the vector is emptied and the stream receives nothing. An empty list clears
  // the bytes as well.
  engine.ExportPDF(report, bytes);
  EXPECT_TRUE(bytes.empty());
  std::ostringstream stream;
  engine.ExportPDF(report, stream);
  EXPECT_TRUE(stream.str().empty());
  bytes = {4, 5};
  engine.ExportPDF(std::vector<std::string>{}, bytes);
  EXPECT_TRUE(bytes.empty());

  // A run that fails keeps what the caller had.
  cancelAt = -1;
  WriteFile(dir.File("bad.png"), "not a png at all");
  const std::string badImage = Report("img.json", R"({"version": "2.0", "bands": [
    {"type": "PageBody", "height": 50, "elements": [
      {"type": "Image", "imageFile": ")" + dir.File("bad.png") + R"("}]}]})");
  bytes = {7, 8, 9};
  // A failed export leaves the caller's bytes as they were, whether it fails on the picture or
  // through a cancellation among several reports.
  EXPECT_THROW(engine.ExportPDF(badImage, bytes), std::exception);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{7, 8, 9}));
  cancelAt = 2;
  EXPECT_THROW(engine.ExportPDF(std::vector<std::string>{report, report}, bytes), EReportCancelled);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{7, 8, 9}));
}

TEST_F(OutputTest, AStreamThatFailsIsAnError) {
  std::ostringstream stream;
  // badbit is set before the export, so writing the document fails. The error is a korvel
  // Exception and after does not fire.
  stream.setstate(std::ios::badbit);
  EXPECT_THROW(engine.ExportPDF(Report("a.json", ListingReport("Alpha")), stream), Exception);
  EXPECT_EQ(std::count(events.begin(), events.end(), "after"), 0);
}

// One engine per thread: engines with their own data sets export at the same time and
// make the same bytes as one after the other.
TEST_F(OutputTest, EnginesOnSeveralThreadsAtOnce) {
  ScopedEnv epoch("SOURCE_DATE_EPOCH", "1717245296");
  const std::string report = Report("a.json", ListingReport("Alpha"));
  std::vector<std::uint8_t> expected;
  // The reference bytes are made on this thread, with the fixture's engine, before any worker
  // starts.
  engine.ExportPDF(report, expected);
  ASSERT_FALSE(expected.empty());

  constexpr int kThreads = 4;
  std::vector<std::vector<std::uint8_t>> results(kThreads);
  std::vector<std::string> errors(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value, so each thread writes only its own slot. results and errors are
    // sized beforehand and never resized while threads run.
    threads.emplace_back([&, t] {
      try {
        TCsvDataSet data;
        data.FileName = dir.File("items.csv");
        data.Open();
        TReportEngine own;
        own.SetDataSource("Items", &data);
        // Three rounds per thread each replace results[t], so the last round must still equal the
        // reference.
        for (int round = 0; round < 3; ++round) own.ExportPDF(report, results[t]);
      } catch (const std::exception& e) {
        // Exceptions are kept as text, since one escaping a thread function would end the whole
        // process.
        errors[t] = e.what();
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(errors[t], "") << "thread " << t;
    EXPECT_TRUE(results[t] == expected) << "thread " << t << ": " << results[t].size() << " bytes";
  }
}

// Handlers nest: the inner scope's handler receives only the second message, and the outer one is
// back for the third.
TEST(Messages, HandlerReceivesTheTextAndIsRestored) {
  std::vector<std::string> shown;
  {
    TScopedMessageHandler capture([&](const std::string& text) { shown.push_back(text); });
    ShowMessage("first");
    {
      TScopedMessageHandler inner([&](const std::string& text) { shown.push_back("inner " + text); });
      ShowMessage("second");
    }
    ShowMessage("third");
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"first", "inner second", "third"}));
  // Without a handler the default (standard error) is back.
  const TMessageHandler previous = SetMessageHandler(nullptr);
  EXPECT_FALSE(static_cast<bool>(previous));
}

}  // namespace
}  // namespace korvel::test
