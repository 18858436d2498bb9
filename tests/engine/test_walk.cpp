// The band walk: where bands land, when pages break, group headers and footers,
// page-parity visibility, grown bands, details and the two passes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingCanvas.h"
#include "WalkTestSupport.h"
#include "data/uMemDataSet.h"
#include "engine/uReportEngine.h"
#include "engine/uReportEngineRun.h"

namespace korvel {
namespace {

using test::AddBand;
using test::AddLabel;
using test::TRecordingCanvas;
using Strings = std::vector<std::string>;

TEST(Walk, GroupedReportWithTwoLevelsTotalsAndPageNumbers) {
  TMemDataSet sales;
  test::FillSales(sales);
  TReportEngine engine;
  engine.SetDataSource("Sales", &sales);
  auto page = test::LoadFixture("grouped.json");
  TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);

  // Content ends at 300 - 20 - 20 = 260: eleven 20-point bands fit below the title.
  // A change of City prints the inner footer; a change of Region prints the inner,
  // then the outer footer (both showing the last record of the ended group), then
  // the outer and inner headers. The running header skips the first page and shows
  // the record being printed at the break; footers sit at the top of the footer area.
  EXPECT_EQ(canvas.Placed(), (Strings{
                                 "p1@20:Sales by region",
                                 "p1@40:Region North",
                                 "p1@60:City Arden",
                                 "p1@80:i1 10",
                                 "p1@100:i2 20",
                                 "p1@120:Subtotal Arden: 30",
                                 "p1@140:City Brisk",
                                 "p1@160:i3 5",
                                 "p1@180:Subtotal Brisk: 5",
                                 "p1@200:Total North: 35",
                                 "p1@220:Region South",
                                 "p1@240:City Coral",
                                 "p1@260:Page 1 of 2",
                                 "p2@20:Continued from i4",
                                 "p2@40:i4 7",
                                 "p2@60:i5 3",
                                 "p2@80:Subtotal Coral: 10",
                                 "p2@100:Total South: 10",
                                 "p2@120:Grand total 45 in 5 sales",
                                 "p2@260:Page 2 of 2",
                             }));
  EXPECT_EQ(canvas.Only("BeginPage").size(), 2u);
  EXPECT_EQ(canvas.Only("BeginPage")[0].R, TRectF(0, 0, 400, 300));
  EXPECT_EQ(canvas.DrawsOutsidePage, 0);
  // The master's data set is back at its end.
  EXPECT_TRUE(sales.Eof());
  EXPECT_FALSE(sales.ControlsDisabled());
}

TEST(Walk, OrdersReportPagePerMasterParityAndAutoGrow) {
  TMemDataSet orders, lines;
  test::FillOrders(orders, lines);
  TReportEngine engine;
  engine.SetDataSource("Orders", &orders);
  engine.SetDataSource("Lines", &lines);
  auto page = test::LoadFixture("orders.json");
  TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  // One page per order; the even-page header shows on page 2, the odd-page header
  // (not on the first page) on page 3; the second order grows to three lines.
  EXPECT_EQ(canvas.Placed(), (Strings{
                                 "p1@20:Order 1: short",
                                 "p1@40:bolt x 4",
                                 "p1@55:nut x 8",
                                 "p1@165:Page 1 of 3",
                                 "p2@20:Even page 2",
                                 "p2@40:Order 2: a long note that wraps over more than two lines of the order",
                                 "p2@70:bolt x 4",
                                 "p2@85:nut x 8",
                                 "p2@165:Page 2 of 3",
                                 "p3@20:Odd page 3",
                                 "p3@40:Order 3: last",
                                 "p3@60:bolt x 4",
                                 "p3@75:nut x 8",
                                 "p3@165:Page 3 of 3",
                             }));
}

TEST(Walk, EmptyOuterGroupValueOnTheFirstRecordPrintsOnlyTheInnerHeader) {
  TMemDataSet ds;
  ds.AddField("Outer", ftString, 10);
  ds.AddField("Inner", ftString, 10);
  ds.AppendRecord({"", "x"});
  ds.AppendRecord({"", "y"});
  ds.Open();
  auto page = test::NewPage(400);
  AddLabel(*AddBand(*page, btGroupHeader, 10, "", "Outer"), "O[Outer]");
  AddLabel(*AddBand(*page, btGroupHeader, 10, "", "Inner"), "I[Inner]");
  AddLabel(*AddBand(*page, btMasterData, 10, "D"), "M[Inner]");
  TReportEngine engine;
  engine.SetDataSource("D", &ds);
  TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  EXPECT_EQ(canvas.Texts(), (Strings{"Ix", "Mx", "Iy", "My"}));
}

TEST(Walk, GroupFootersShowTheMasterRecordAlsoAfterDetails) {
  // Footers at a group change and at the end of the data both read the last master
  // record of the group, even when detail records were printed after it.
  TMemDataSet sales, notes;
  test::FillSales(sales);
  test::FillNames(notes, {"note"});
  auto page = test::NewPage(2000);
  AddLabel(*AddBand(*page, btGroupHeader, 10, "", "Region"), "[Region]");
  AddLabel(*AddBand(*page, btMasterData, 10, "Sales"), "[Item]");
  AddLabel(*AddBand(*page, btDetailData, 10, "Notes"), "[Name]");
  AddLabel(*AddBand(*page, btGroupFooter, 10), "end [Region] [Item] [SUM(Amount)]");
  TReportEngine engine;
  engine.SetDataSource("Sales", &sales);
  engine.SetDataSource("Notes", &notes);
  TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  EXPECT_EQ(canvas.Texts(), (Strings{"North", "i1", "note", "i2", "note", "i3", "note", "end North i3 35", "South",
                                     "i4", "note", "i5", "note", "end South i5 10"}));
}

TEST(Walk, HeaderVisibilityFollowsThePrintedPageNumber) {
  struct Case {
    int StartPage;
    bool First, Odd, Even;
    Strings HeaderPages;  // positions (1 = first page of the run) whose header printed
  };
  const Case cases[] = {
      {1, true, true, false, {"1", "3"}},
      {2, true, true, false, {"2"}},
      {1, false, true, true, {"2", "3"}},
      {1, true, false, true, {"2"}},
  };
  for (const Case& c : cases) {
    TMemDataSet ds;
    test::FillNames(ds, {"a", "b", "c", "d", "e", "f"});
    auto page = test::NewPage(100);  // 60 points of body: two 25-point rows a page
    page->StartPageNumber = c.StartPage;
    TReportBand* hdr = AddBand(*page, btPageHeader, 10);
    AddLabel(*hdr, "H[PageNo]");
    hdr->PrintOnFirstPage = c.First;
    hdr->PrintOnOddPages = c.Odd;
    hdr->PrintOnEvenPages = c.Even;
    AddLabel(*AddBand(*page, btMasterData, 25, "N"), "[Name]");
    TReportEngine engine;
    engine.SetDataSource("N", &ds);
    TRecordingCanvas canvas;
    TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
    ASSERT_EQ(canvas.Pages, 3) << c.StartPage;
    Strings got;
    for (const std::string& t : canvas.Texts())
      if (t[0] == 'H') got.push_back(t.substr(1));
    Strings want;
    for (const std::string& n : c.HeaderPages) want.push_back(std::to_string(std::stoi(n) + c.StartPage - 1));
    EXPECT_EQ(got, want) << "start " << c.StartPage << " first " << c.First << " odd " << c.Odd;
  }
}

TEST(Walk, BreakToleranceIsHalfAPoint) {
  // Body from 20 to 280; the second band ends 0.4 or 0.6 points below 280.
  for (const float over : {0.4f, 0.6f}) {
    auto page = test::NewPage(300);
    AddLabel(*AddBand(*page, btPageBody, 200), "first");
    AddLabel(*AddBand(*page, btPageBody, 60 + over), "second");
    TReportEngine engine;
    TRecordingCanvas canvas;
    TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
    ASSERT_NE(canvas.FindText("second"), nullptr);
    EXPECT_EQ(canvas.FindText("second")->Page, over < 0.5f ? 1 : 2) << over;
  }
}

TEST(Walk, BandTallerThanAPageGoesOnAFreshPageUnsplit) {
  auto page = test::NewPage(300);
  AddLabel(*AddBand(*page, btPageBody, 50), "small");
  AddLabel(*AddBand(*page, btPageBody, 500), "huge");
  AddLabel(*AddBand(*page, btPageBody, 10), "after");
  AddLabel(*AddBand(*page, btPageFooter, 20), "foot [PageNo]");
  TReportEngine engine;
  TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  EXPECT_EQ(canvas.Placed(), (Strings{"p1@20:small", "p1@260:foot 1", "p2@20:huge", "p2@260:foot 2",
                                      "p3@20:after", "p3@260:foot 3"}));
}

TEST(Walk, AutoGrowMeasuresWrappedLabelsOnly) {
  auto page = test::NewPage(400);
  TReportBand* b = AddBand(*page, btPageBody, 20);
  b->AutoGrow = true;
  // 10-point text is 5 points a character: 50 characters in 100 points take 3 lines.
  TReportElement* wrapped = test::AddElement(*b, retLabel, 0, 5, 100, 15);
  wrapped->WordWrap = true;
  wrapped->Text = std::string(50, 'w');
  TReportElement* edit = test::AddElement(*b, retEdit, 120, 2, 100, 15);
  edit->WordWrap = true;
  edit->Text = std::string(100, 'e');  // edits never wrap: one line, no growth
  TReportElement* memo = test::AddElement(*b, retMemo, 240, 0, 10, 15);
  memo->WordWrap = true;
  memo->Text = std::string(200, 'm');  // memos never grow a band
  TReportElement* unwrapped = test::AddElement(*b, retLabel, 0, 0, 10, 15);
  unwrapped->Text = std::string(200, 'u');
  AddLabel(*AddBand(*page, btPageBody, 10), "next");

  TReportEngine engine;
  TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  EXPECT_FLOAT_EQ(canvas.FindText("next")->R.Top, 20 + 35);  // 3 lines of 10 + top 5
  // The wrapped label grows with its band so that its text is not cut off; the
  // others keep their design height.
  EXPECT_EQ(canvas.FindText(wrapped->Text)->R, TRectF(20, 25, 120, 55));
  EXPECT_EQ(canvas.FindText(edit->Text)->R, TRectF(143, 24, 238, 35));
  EXPECT_FLOAT_EQ(canvas.FindText(unwrapped->Text)->R.Height(), 15);

  // Without AutoGrow the design height holds.
  b->AutoGrow = false;
  TRecordingCanvas plain;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, plain);
  EXPECT_FLOAT_EQ(plain.FindText("next")->R.Top, 20 + 20);
  EXPECT_FLOAT_EQ(plain.FindText(wrapped->Text)->R.Height(), 15);
}

TEST(Walk, AutoGrowCountsTheLinesOfTextsWithLineBreaks) {
  auto page = test::NewPage(400);
  TReportBand* b = AddBand(*page, btPageBody, 20);
  b->AutoGrow = true;
  // Three lines of 10 points from two breaks, without word wrap.
  TReportElement* label = test::AddElement(*b, retLabel, 0, 4, 150, 15);
  label->Text = "Atat\xC3\xBCrk Cad. 12\r\n35220 Konak\r\xC4\xB0zmir";
  // Two lines inside the edit's insets of 2 points at the top and the bottom.
  TReportElement* edit = test::AddElement(*b, retEdit, 160, 0, 150, 15);
  edit->Text = "line 1\nline 2";
  TReportElement* memo = test::AddElement(*b, retMemo, 320, 0, 60, 15);
  memo->Text = "m\nm\nm\nm\nm";  // memos never grow a band
  AddLabel(*AddBand(*page, btPageBody, 10), "next");

  TReportEngine engine;
  TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  EXPECT_FLOAT_EQ(canvas.FindText("next")->R.Top, 20 + 34);  // top 4 + 3 lines of 10
  EXPECT_EQ(canvas.FindText(label->Text)->R, TRectF(20, 24, 170, 54));
  EXPECT_EQ(canvas.FindText(edit->Text)->R, TRectF(183, 22, 328, 42));
  EXPECT_EQ(canvas.Only("StrokeRect").at(0).R, TRectF(180, 20, 330, 44));
}

TEST(Walk, TopLevelMasterWithDetailsStartsEachLaterRecordOnANewPage) {
  TMemDataSet orders, lines, notes;
  test::FillNames(orders, {"o1", "o2", "o3"});
  test::FillNames(lines, {"l1", "l2"});
  test::FillNames(notes, {"n"});
  auto page = test::NewPage(400);
  AddLabel(*AddBand(*page, btPageBody, 10), "intro");
  AddLabel(*AddBand(*page, btMasterData, 10, "Orders"), "[Name]");
  AddLabel(*AddBand(*page, btDetailData, 10, "Lines"), "[Name]");
  AddLabel(*AddBand(*page, btSubdetailData, 10, "Notes"), "  [Name]");
  AddLabel(*AddBand(*page, btSubdetailData, 10, ""), "  plain");
  AddLabel(*AddBand(*page, btSubdetailData, 10, "Unknown"), "never");
  AddLabel(*AddBand(*page, btDetailData, 10, "Missing"), "once [Name]");
  AddLabel(*AddBand(*page, btSubdetailData, 10, "Notes"), "never either");
  TReportEngine engine;
  engine.SetDataSource("Orders", &orders);
  engine.SetDataSource("Lines", &lines);
  engine.SetDataSource("Notes", &notes);
  TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  const Strings perOrder = {"l1", "  n", "  plain", "l2", "  n", "  plain", "once [Name]"};
  Strings want = {"intro", "o1"};
  want.insert(want.end(), perOrder.begin(), perOrder.end());
  EXPECT_EQ(canvas.Texts(1), want);
  want = {"o2"};
  want.insert(want.end(), perOrder.begin(), perOrder.end());
  EXPECT_EQ(canvas.Texts(2), want);
  EXPECT_EQ(canvas.Pages, 3);
  EXPECT_EQ(canvas.FindText("o2")->R.Top, 20);  // the forced page is not checked again

  // Master and detail records are totalled, each data set's apart; sub-detail records
  // are not. COUNT() counts the master records; the name that master and detail share
  // means the detail's field in the summary.
  TReportBand* summary = AddBand(*page, btSummary, 10);
  AddLabel(*summary, "count [COUNT()] lines [COUNT(Name)] orders [COUNT(Orders.Name)] notes [COUNT(Notes.Name)]");
  TRecordingCanvas again;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, again);
  EXPECT_EQ(again.Texts().back(), "count 3 lines 6 orders 3 notes 0");
}

TEST(Walk, MasterBandsWithoutData) {
  TMemDataSet empty;
  empty.AddField("Name", ftString, 10);
  empty.Open();
  auto page = test::NewPage(400);
  AddLabel(*AddBand(*page, btGroupHeader, 10, "", "Name"), "group");
  AddLabel(*AddBand(*page, btMasterData, 10, "Empty"), "empty master");
  AddLabel(*AddBand(*page, btDetailData, 10, ""), "empty detail");
  AddLabel(*AddBand(*page, btGroupFooter, 10), "empty footer");
  AddLabel(*AddBand(*page, btMasterData, 10, "Unknown"), "unknown master");
  AddLabel(*AddBand(*page, btDetailData, 10, ""), "unknown detail");
  AddLabel(*AddBand(*page, btMasterData, 10, ""), "unnamed master [RecordNo]");
  AddLabel(*AddBand(*page, btPageBody, 10), "body");
  AddLabel(*AddBand(*page, btDetailData, 10, ""), "orphan detail");  // not attached to a master
  AddLabel(*AddBand(*page, btGroupFooter, 10), "orphan footer");
  TReportEngine engine;
  engine.SetDataSource("Empty", &empty);
  TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  EXPECT_EQ(canvas.Texts(), (Strings{"unnamed master 0", "body"}));

  // The unnamed master uses the DataSource property when there is one.
  TMemDataSet names;
  test::FillNames(names, {"a", "b"});
  engine.SetDataSource(&names);
  TRecordingCanvas bound;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, bound);
  EXPECT_EQ(bound.Texts(), (Strings{"unnamed master 1", "unnamed master 2", "body"}));
}

TEST(Walk, TitleAndSummaryOnlyMakeOnePage) {
  auto page = test::NewPage(300);
  AddLabel(*AddBand(*page, btSummary, 30), "summary");
  AddLabel(*AddBand(*page, btPageHeader, 15), "header");
  AddLabel(*AddBand(*page, btTitle, 25), "title");
  AddLabel(*AddBand(*page, btTitle, 25), "second title");  // only the first title prints
  TReportEngine engine;
  TRecordingCanvas canvas;
  EXPECT_EQ(TReportEngineRun::Of(engine).CountPages(*page, canvas), 1);
  EXPECT_TRUE(canvas.Calls.empty());  // counting draws nothing
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  EXPECT_EQ(canvas.Placed(), (Strings{"p1@20:title", "p1@45:header", "p1@60:summary"}));
  EXPECT_EQ(canvas.Ops().front(), "BeginPage");
  EXPECT_EQ(canvas.Ops().back(), "EndPage");
}

// A report of `Rows` 25-point master rows, two to a page, with "PageNo/TotalPages"
// in the footer.
std::unique_ptr<TReportPage> NumberedReport(TMemDataSet& Ds, int Rows) {
  Strings names;
  for (int i = 0; i < Rows; ++i) names.push_back("r" + std::to_string(i));
  test::FillNames(Ds, names);
  auto page = test::NewPage(120);  // body 20..80 above a 20-point footer
  AddLabel(*AddBand(*page, btMasterData, 25, "N"), "[Name]");
  AddLabel(*AddBand(*page, btPageFooter, 20), "[PageNo]/[TotalPages]");
  return page;
}

TEST(Walk, TwoPassesLearnTheLastPageNumber) {
  TMemDataSet ds;
  auto page = NumberedReport(ds, 6);
  page->StartPageNumber = 5;
  TReportEngine engine;
  engine.SetDataSource("N", &ds);
  std::vector<std::pair<int, int>> rendered;
  engine.SetOnPageRendered([&](TComponent*, int n, int total) { rendered.emplace_back(n, total); });
  TReportEngineRun::Of(engine).SetFireEvents(true);
  TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  EXPECT_EQ(TReportEngineRun::Of(engine).CvTotalPages(), 7);
  EXPECT_EQ(canvas.Texts(), (Strings{"r0", "r1", "5/7", "r2", "r3", "6/7", "r4", "r5", "7/7"}));
  EXPECT_EQ(rendered, (std::vector<std::pair<int, int>>{{5, 7}, {6, 7}, {7, 7}}));

  TRecordingCanvas counter;
  EXPECT_EQ(TReportEngineRun::Of(engine).CountPages(*page, counter), 3);
  EXPECT_EQ(counter.Pages, 0);

  // Drawing alone with a given total, as a preview does.
  TRecordingCanvas preview;
  TReportEngineRun::Of(engine).SetFireEvents(false);
  TReportEngineRun::Of(engine).DrawPages(*page, preview, 3);
  EXPECT_EQ(preview.Texts(3), (Strings{"r4", "r5", "7/3"}));
}

TEST(Walk, CancelFromBeforePageKeepsOnlyCompletePages) {
  TMemDataSet ds;
  auto page = NumberedReport(ds, 6);
  TReportEngine engine;
  engine.SetDataSource("N", &ds);
  std::vector<int> asked;
  engine.SetOnBeforePage([&](TComponent*, int n, int, bool& cancel) {
    asked.push_back(n);
    cancel = n == 2;
  });
  TReportEngineRun::Of(engine).SetFireEvents(true);
  TRecordingCanvas canvas;
  try {
    TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
    FAIL() << "no cancellation";
  } catch (const EReportCancelled& e) {
    EXPECT_STREQ(e.what(), "Rapor kullanici tarafindan durduruldu");
  }
  EXPECT_EQ(asked, (std::vector<int>{1, 2}));  // never asked in the counting pass
  EXPECT_EQ(canvas.Ops().front(), "BeginPage");
  EXPECT_EQ(canvas.Ops().back(), "EndPage");
  EXPECT_EQ(canvas.Pages, 1);
}

TEST(Walk, PageNeedsTotalPages) {
  struct Case {
    const char* Text;
    const char* DataField;
    bool Needs;
  };
  const Case cases[] = {
      {"Page {TotalPages}", "", true}, {"of [TotalPages]", "", true}, {"", "TotalPages", true},
      {"{totalpages}", "", false},     {"TotalPages", "", false},     {"", "", false},
  };
  EXPECT_FALSE(TReportEngineRun::PageNeedsTotalPages(nullptr));
  for (const Case& c : cases) {
    auto page = test::NewPage();
    AddBand(*page, btTitle, 10);
    TReportElement* e = AddLabel(*AddBand(*page, btPageFooter, 10), c.Text);
    e->DataField = c.DataField;
    EXPECT_EQ(TReportEngineRun::PageNeedsTotalPages(page.get()), c.Needs) << c.Text << "|" << c.DataField;
  }
}

TEST(Walk, PageFootersReadTheMasterRecordAndOverlap) {
  TMemDataSet ds;
  test::FillNames(ds, {"a", "b", "c"});
  auto page = test::NewPage(100);  // body 20..50 above two footers of 15 (30 in all)
  AddLabel(*AddBand(*page, btMasterData, 25, "N"), "[Name]");
  AddLabel(*AddBand(*page, btPageFooter, 15), "last [Name]");
  AddLabel(*AddBand(*page, btPageFooter, 15), "second footer");
  AddLabel(*AddBand(*page, btPageBody, 5), "body [Name]");
  TReportEngine engine;
  engine.SetDataSource("N", &ds);
  TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  // The break for b happens with b current. After the master band its data set stays
  // the footers' source (at its end, on the last record), while the page body reads
  // the DataSource property, which is unset here.
  EXPECT_EQ(canvas.Placed(), (Strings{"p1@20:a", "p1@50:last b", "p1@50:second footer", "p2@20:b", "p2@50:last c",
                                      "p2@50:second footer", "p3@20:c", "p3@45:body [Name]", "p3@50:last c",
                                      "p3@50:second footer"}));
}

}  // namespace
}  // namespace korvel
