// Preview pages, printing and the printer choice of the report engine: bitmaps of one
// page and of all pages (with the 8000-pixel cap), a printout through Qt's PDF printer
// checked with qpdf and pdftotext, and the page lookup of a several-report preview.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/uCsvDataSet.h"
#include "engine/uReportEngine.h"
#include "engine/uReportEngineRun.h"
#include "preview/uPreviewPages.h"
#include "preview/uRptPrinter.h"
#include "report/uReportDef.h"
#include "rtl/TBitmap.h"
#include "support/TestSupport.h"

namespace korvel::test {
namespace {

// Pages of 300 x 200 points: three 50-point item bands fit on a page, a footer
// prints the page numbers, and a black box marks the top-left corner of every page.
std::string ListingReport(int startPage = 1, int width = 300, int height = 200) {
  return R"({"version": "2.0",
  "page": {"width": )" + std::to_string(width) + R"(, "height": )" + std::to_string(height) +
         R"(, "margin": 10, "startPageNumber": )" + std::to_string(startPage) + R"(},
  "bands": [
    {"type": "MasterData", "height": 50, "dataSource": "Items", "elements": [
      {"type": "Label", "left": 0, "top": 0, "width": 200, "height": 20,
       "text": "Item [name]", "fontName": "Liberation Sans"}]},
    {"type": "PageFooter", "height": 20, "elements": [
      {"type": "Label", "left": 0, "top": 0, "width": 200, "height": 20,
       "text": "Page [PageNo] of [TotalPages]", "fontName": "Liberation Sans"}]}
  ]})";
}

bool Contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

class PreviewOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string csv = "name\n";
    for (int i = 1; i <= 7; ++i) csv += "n" + std::to_string(i) + "\n";
    WriteFile(dir.File("items.csv"), csv);
    items.FileName = dir.File("items.csv");
    items.Open();
    engine.SetDataSource("Items", &items);
  }
  void Load(TReportPage& page, const std::string& json) {
    WriteFile(dir.File("r.json"), json);
    page.LoadFromFile(dir.File("r.json"));
    engine.SetReportFile(dir.File("r.json"));
  }

  TempDir dir;
  TCsvDataSet items;
  TReportEngine engine;
};

int DarkPixels(const TBitmap& b) {
  int n = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const TAlphaColor c = b.GetPixel(x, y);
      if (((c >> 16) & 0xFF) < 100 && ((c >> 8) & 0xFF) < 100 && (c & 0xFF) < 100) ++n;
    }
  return n;
}

TEST_F(PreviewOutputTest, PageBitmapsAreWhitePagesAtTheZoomWithOnlyTheirOwnPageDrawn) {
  TReportPage page;
  Load(page, ListingReport());
  EXPECT_EQ(engine.CountPreviewPages(page), 3);
  const auto first = engine.RenderPreviewPage(page, 0, 3, 1.0f);
  EXPECT_EQ(first->Width(), 400);  // 300 points at 96 pixels per inch
  EXPECT_EQ(first->Height(), 267);
  EXPECT_EQ(first->GetPixel(395, 5), 0xFFFFFFFF);
  EXPECT_EQ(first->GetPixel(0, 0), 0xFFA0A0A0);  // the sheet's border
  const auto last = engine.RenderPreviewPage(page, 2, 3, 2.0f);
  EXPECT_EQ(last->Width(), 800);
  // The last page holds one item, the first three: less ink on it.
  EXPECT_GT(DarkPixels(*first), 0);
  EXPECT_LT(DarkPixels(*last) / 4, DarkPixels(*first));
  // Past the last page nothing is drawn: a blank white bitmap.
  EXPECT_EQ(DarkPixels(*engine.RenderPreviewPage(page, 3, 3, 1.0f)), 0);
}

TEST_F(PreviewOutputTest, BitmapsStayWithin8000PixelsAndKeepTheAspectRatio) {
  TReportPage page;
  Load(page, ListingReport(1, 300, 30));
  // 300 x 30 points at zoom 20 would be 8000 x 800 pixels exactly; at zoom 40 twice that.
  const auto capped = engine.RenderPreviewPage(page, 0, 1, 40.0f);
  EXPECT_EQ(capped->Width(), 8000);
  EXPECT_EQ(capped->Height(), 800);
  // A4 at zoom 20: the height is the one held to 8000.
  Load(page, ListingReport(1, 595, 842));
  const auto a4 = engine.RenderPreviewComposite(page, 0.1f);
  EXPECT_EQ(a4->GetPixel(0, 0), 0xFF686868);  // grey around the sheets
  TReportPage tall;
  Load(tall, ListingReport(1, 30, 842));
  const auto tallPage = engine.RenderPreviewPage(tall, 0, 1, 20.0f);
  EXPECT_EQ(tallPage->Height(), 8000);
  EXPECT_EQ(tallPage->Width(), 285);  // 30/842 of 8000
}

TEST_F(PreviewOutputTest, CompositeStacksEveryPageWithGaps) {
  TReportPage page;
  Load(page, ListingReport());
  const auto all = engine.RenderPreviewComposite(page, 0.75f);
  // scale 1: pages of 300 x 200 pixels, 16 apart: 332 x (3 * 216 + 16).
  EXPECT_EQ(all->Width(), 332);
  EXPECT_EQ(all->Height(), 664);
  for (int i = 0; i < 3; ++i) {
    const int top = 16 + i * 216;
    EXPECT_EQ(all->GetPixel(166, top + 100), 0xFFFFFFFF) << "sheet " << i;
    EXPECT_EQ(all->GetPixel(166, top - 8), 0xFF686868) << "gap above sheet " << i;
  }
}

TEST_F(PreviewOutputTest, PrintingThroughThePdfPrinterGivesTheReportsTexts) {
  if (!HaveProgram("qpdf") || !HaveProgram("pdftotext")) GTEST_SKIP() << "qpdf and poppler-utils are needed";
  TReportPage page;
  Load(page, ListingReport(5));
  std::vector<std::string> events;
  engine.SetOnBeforePage([&](TComponent*, int no, int total, bool&) {
    events.push_back(std::to_string(no) + "/" + std::to_string(total));
  });
  SetPrinterOutputFile(dir.File("printed.pdf"));
  engine.PrintReport(page);
  SetPrinterOutputFile("");
  const ProcessResult check = RunProcess({"qpdf", "--check", dir.File("printed.pdf")});
  EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;
  const ProcessResult text = RunProcess({"pdftotext", "-layout", dir.File("printed.pdf"), "-"});
  for (const char* s : {"Item n1", "Item n7", "Page 5 of 7", "Page 7 of 7"}) EXPECT_TRUE(Contains(text.Out, s)) << s;
  EXPECT_EQ(InfoValue(RunProcess({"pdfinfo", dir.File("printed.pdf")}).Out, "Pages"), "3");
  EXPECT_EQ(events, (std::vector<std::string>{"5/7", "6/7", "7/7"}));
  EXPECT_FALSE(TReportEngineRun::Of(engine).FireEvents());
}

TEST_F(PreviewOutputTest, CancellingAPageEndsThePrintJobWithThePagesDone) {
  if (!HaveProgram("pdfinfo")) GTEST_SKIP() << "poppler-utils are needed";
  TReportPage page;
  Load(page, ListingReport());
  engine.SetOnBeforePage([](TComponent*, int no, int, bool& cancel) { cancel = no == 3; });
  int after = 0;
  engine.SetOnAfterRender([&](TComponent*) { ++after; });
  SetPrinterOutputFile(dir.File("part.pdf"));
  engine.PrintReport(page);
  SetPrinterOutputFile("");
  EXPECT_EQ(InfoValue(RunProcess({"pdfinfo", dir.File("part.pdf")}).Out, "Pages"), "2");
  EXPECT_EQ(after, 1);
}

TEST(PreviewPrinter, NamesThatMatchNoPrinterSelectNothing) {
  EXPECT_FALSE(TReportEngine::SelectPrinterByName("   "));
  EXPECT_FALSE(TReportEngine::SelectPrinterByName("no such printer 7f3a"));
}

TEST(PreviewPages, SeveralReportsFindThePageOfTheirOwn) {
  // Reports of 2, 1 and 3 pages start at 0, 2 and 3.
  const std::vector<int> starts = {0, 2, 3};
  const std::pair<int, size_t> cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {5, 2}};
  for (const auto& [index, report] : cases) EXPECT_EQ(ReportOfPreviewPage(starts, index), report) << index;
  EXPECT_EQ(ReportOfPreviewPage({0}, 4), 0u);
}

}  // namespace
}  // namespace korvel::test
