// Run budgets in the engine: the page limit in both passes and across the reports of
// one document, the deadline in the walk and in a subreport's loading, and no output
// file after a run stopped by a limit.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "RecordingCanvas.h"
#include "data/uCsvDataSet.h"
#include "engine/uReportEngine.h"
#include "engine/uReportEngineRun.h"
#include "report/uReportDef.h"
#include "rtl/RunBudget.h"
#include "rtl/TBitmap.h"
#include "support/TestSupport.h"

namespace korvel::test {
namespace {

// 200-point pages with three 50-point item bands each (margins 10, footer 20).
const char* const kListing = R"({"version": "2.0",
  "page": {"width": 300, "height": 200, "margin": 10},
  "bands": [
    {"type": "MasterData", "height": 50, "dataSource": "Items", "elements": [
      {"type": "Label", "left": 0, "top": 0, "width": 200, "height": 20, "text": "item [name]"}]},
    {"type": "PageFooter", "height": 20, "elements": [
      {"type": "Label", "left": 0, "top": 0, "width": 200, "height": 20, "text": "page [PageNo] of [TotalPages]"}]}
  ]})";

std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs F and returns the EBudgetExceeded it raises as "kind: message".
template <typename F>
std::string Exceeded(F&& f) {
  try {
    f();
  } catch (const EBudgetExceeded& e) {
    const char* const kinds[] = {"pages", "time", "memory", "cancelled"};
    return std::string(kinds[static_cast<int>(e.Kind())]) + ": " + e.what();
  } catch (const std::exception& e) {
    return std::string("other error: ") + e.what();
  }
  return "no error";
}

class RunBudgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string csv = "name\n";
    for (int i = 1; i <= 30; ++i) csv += "n" + std::to_string(i) + "\n";  // 10 pages
    WriteFile(dir.File("items.csv"), csv);
    items.FileName = dir.File("items.csv");
    items.Open();
    engine.SetDataSource("Items", &items);
    WriteFile(dir.File("listing.json"), kListing);
    report = dir.File("listing.json");
  }

  static TRunLimits Pages(uint64_t max) {
    TRunLimits limits;
    limits.MaxPages = max;
    limits.PagesSetting = "--max-pages";
    return limits;
  }

  TempDir dir;
  TCsvDataSet items;
  TReportEngine engine;
  std::string report;
};

TEST_F(RunBudgetTest, PageLimitStopsEitherPassAndLeavesNoOutputFile) {
  const std::vector<std::string> before = Listing(dir.Path());
  const std::string out = dir.File("out.pdf");
  {
    TRunBudgetScope budget(Pages(4));
    EXPECT_EQ(Exceeded([&] { engine.ExportPDF(report, out); }), "pages: page limit of 4 pages reached (--max-pages)");
  }
  EXPECT_EQ(Listing(dir.Path()), before) << "neither the file nor a temporary one is left";

  // The drawing pass alone (as the preview runs it) checks the limit too.
  TReportPage page;
  page.LoadFromFile(report);
  TRecordingCanvas canvas;
  {
    TRunBudgetScope budget(Pages(4));
    EXPECT_EQ(Exceeded([&] { TReportEngineRun::Of(engine).DrawPages(page, canvas, 10); }),
              "pages: page limit of 4 pages reached (--max-pages)");
  }
  {
    TRunBudgetScope budget(Pages(9));
    EXPECT_EQ(Exceeded([&] { engine.CountReportPages(page); }), "pages: page limit of 9 pages reached (--max-pages)");
  }
  // Exactly at the limit the document is made.
  {
    TRunBudgetScope budget(Pages(10));
    engine.ExportPDF(report, out);
  }
  EXPECT_TRUE(std::filesystem::exists(out));
}

TEST_F(RunBudgetTest, PageLimitCountsThePagesOfEarlierReportsOfTheDocument) {
  const std::string second = dir.File("second.json");
  WriteFile(second, kListing);
  std::vector<std::uint8_t> bytes;
  {
    TRunBudgetScope budget(Pages(15));
    EXPECT_EQ(Exceeded([&] { engine.ExportPDF(std::vector<std::string>{report, second}, bytes); }),
              "pages: page limit of 15 pages reached (--max-pages)");
  }
  EXPECT_TRUE(bytes.empty());
  TRunBudgetScope budget(Pages(20));
  engine.ExportPDF(std::vector<std::string>{report, second}, bytes);
  EXPECT_FALSE(bytes.empty());
}

TEST_F(RunBudgetTest, DeadlineInTheDrawingPassNamesThePage) {
  // The clock stands still until page 2 is drawn, then jumps past the deadline.
  double now = 0;
  TRunLimits limits;
  limits.TimeoutSeconds = 10;
  limits.TimeSetting = "--timeout";
  engine.SetOnPageRendered([&](TComponent*, int page, int) {
    if (page == 2) now = 11;
  });
  const std::string out = dir.File("out.pdf");
  {
    TRunBudgetScope budget(limits, [&] { return now; });
    EXPECT_EQ(Exceeded([&] { engine.ExportPDF(report, out); }),
              "time: time limit of 10 s reached while drawing page 3 of report \"" + report + "\" (--timeout)");
  }
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(RunBudgetTest, DeadlineInsideOneExpressionNamesTheElement) {
  // One label joins 40,000 texts; the clock jumps past the deadline as page 1 is about
  // to be drawn, so the next look is inside that expression.
  std::string expr = "'a'";
  for (int i = 0; i < 40000; ++i) expr += " + 'a'";
  WriteFile(dir.File("join.json"), R"({"version": "2.0", "page": {"width": 300, "height": 200, "margin": 10},
    "bands": [{"type": "Title", "height": 50, "elements": [
      {"type": "Label", "left": 0, "top": 0, "width": 200, "height": 20, "text": "plain"},
      {"type": "Label", "left": 0, "top": 20, "width": 200, "height": 20, "text": "[)" + expr + R"(]"}]}]})");
  double now = 0;
  TRunLimits limits;
  limits.TimeoutSeconds = 10;
  limits.TimeSetting = "--timeout";
  engine.SetOnBeforePage([&](TComponent*, int, int, bool&) { now = 11; });
  std::vector<std::uint8_t> bytes;
  TRunBudgetScope budget(limits, [&] { return now; });
  EXPECT_EQ(Exceeded([&] { engine.ExportPDF(dir.File("join.json"), bytes); }),
            "time: time limit of 10 s reached while evaluating an expression in element 2 (Label) of band 1 (Title), "
            "drawing page 1 of report \"" + dir.File("join.json") + "\" (--timeout)");
  EXPECT_TRUE(bytes.empty());
}

TEST_F(RunBudgetTest, CancelStopsTheRunAtItsNextCheck) {
  // Cancel is meant for another thread (a service whose client went away); called from
  // the page event it stops the walk at a known place.
  std::vector<std::uint8_t> bytes;
  TRunBudgetScope budget(TRunLimits{});
  engine.SetOnPageRendered([&](TComponent*, int page, int) {
    if (page == 4) budget.Cancel();
  });
  EXPECT_EQ(Exceeded([&] { engine.ExportPDF(report, bytes); }),
            "cancelled: the run was cancelled while drawing page 5 of report \"" + report + "\"");
  EXPECT_TRUE(bytes.empty());
}

TEST_F(RunBudgetTest, DeadlineWhileASubreportLoadsFailsTheRun) {
  // An unreadable subreport draws nothing; one whose loading ran out of time must not
  // be taken for that. The subreport is large and the main report small, so with a
  // clock that advances at every look the deadline passes inside the subreport.
  std::string elements;
  for (int i = 0; i < 4000; ++i)
    elements += std::string(i ? "," : "") + R"({"type": "Label", "left": 0, "top": 0, "width": 10, "height": 10})";
  WriteFile(dir.File("big-sub.json"), R"({"version": "2.0", "page": {"width": 300, "height": 200},
    "bands": [{"type": "Title", "height": 20, "elements": [)" + elements + "]}]}");
  WriteFile(dir.File("main.json"), R"({"version": "2.0", "page": {"width": 300, "height": 200, "margin": 10},
    "bands": [{"type": "Title", "height": 50, "elements": [
      {"type": "Subreport", "left": 0, "top": 0, "width": 200, "height": 40, "subReportFile": "big-sub.json"}]}]})");
  double looks = 0;
  TRunLimits limits;
  limits.TimeoutSeconds = 5000;  // looks at the clock
  std::vector<std::uint8_t> bytes;
  TRunBudgetScope budget(limits, [&] { return looks++; });
  EXPECT_EQ(Exceeded([&] { engine.ExportPDF(dir.File("main.json"), bytes); }),
            "time: time limit of 5000 s reached while reading a report definition");
  EXPECT_TRUE(bytes.empty());
}

TEST_F(RunBudgetTest, MemoryLimitCoversPicturesAndTheDocumentInMemory) {
  // A 2000 x 2000 picture: 15 MB of pixels from a file of a few kilobytes.
  TBitmap picture(2000, 2000);
  picture.Clear(0xFF336699);
  picture.SaveToFile(dir.File("big.png"));
  const auto element = [](const std::string& json) {
    return R"({"version": "2.0", "page": {"width": 300, "height": 200, "margin": 10},
      "bands": [{"type": "Title", "height": 100, "elements": [)" + json + "]}]}";
  };
  WriteFile(dir.File("picture.json"), element(R"({"type": "Image", "left": 0, "top": 0, "width": 100,
    "height": 100, "imageFile": ")" + dir.File("big.png") + "\"}"));
  const struct {
    std::string Report;
    uint64_t Limit;
    std::string Message;
  } cases[] = {
      {"picture.json", 8 << 20, "memory limit of 8 MB reached by a picture of 2000 x 2000 pixels"},
      // 10 pages of the listing: the document held in memory passes 2 KB.
      {"listing.json", 2048, "memory limit of 2048 bytes reached by the PDF document kept in memory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Report);
    TRunLimits limits;
    limits.MaxMemoryBytes = c.Limit;
    std::vector<std::uint8_t> bytes;
    TRunBudgetScope budget(limits);
    const std::string error = Exceeded([&] { engine.ExportPDF(dir.File(c.Report), bytes); });
    EXPECT_NE(error.find(c.Message), std::string::npos) << error;
    ASSERT_NE(budget.Budget()->Failure(), nullptr);
    EXPECT_EQ(budget.Budget()->Failure()->what(), c.Message);
    EXPECT_TRUE(bytes.empty());
  }
  // With room enough the same reports are made, and what they held is given back.
  TRunLimits limits;
  limits.MaxMemoryBytes = 64 << 20;
  TRunBudgetScope budget(limits);
  for (const char* report : {"picture.json", "listing.json"}) {
    std::vector<std::uint8_t> bytes;
    engine.ExportPDF(dir.File(report), bytes);
    EXPECT_FALSE(bytes.empty());
  }
  EXPECT_GT(budget.Budget()->PeakMemory(), uint64_t{16'000'000});
  EXPECT_EQ(budget.Budget()->MemoryInUse(), 0u);
}

}  // namespace
}  // namespace korvel::test
