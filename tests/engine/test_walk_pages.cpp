// Pages of the band walk: what page headers show, when a page breaks (a page that
// holds nothing is never broken, a first master record is checked like any other)
// and which records the totals of page headers and footers cover.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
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

// Texts of every page that begin with Prefix, one entry per page ("" when a page has
// none), joined with " | " when a page has several.
Strings PerPage(const TRecordingCanvas& Canvas, const std::string& Prefix) {
  Strings out;
  for (int p = 1; p <= Canvas.Pages; ++p) {
    std::string line;
    for (const std::string& t : Canvas.Texts(p))
      if (t.rfind(Prefix, 0) == 0) line += (line.empty() ? "" : " | ") + t;
    out.push_back(line);
  }
  return out;
}

// Top of the first text drawn exactly so; -1 when there is none.
float TopOf(const TRecordingCanvas& Canvas, const std::string& Text) {
  const test::TRecCall* c = Canvas.FindText(Text);
  return c ? c->R.Top : -1;
}

TEST(WalkPages, InvoiceHeadersShowTheInvoiceThatThePageStartsWith) {
  TMemDataSet invoices;
  test::TDetailOf lines(invoices, "InvoiceNo");
  test::FillInvoices(invoices, lines);
  TReportEngine engine;
  engine.SetDataSource("Invoices", &invoices);
  engine.SetDataSource("Lines", &lines);
  auto page = test::LoadFixture("invoices.json");
  TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);

  // One page per invoice; 1002's lines run onto a second page, whose header still
  // names 1002. The first page is headed like every other, after the counting pass
  // has left the invoices on their last record.
  EXPECT_EQ(PerPage(canvas, "Invoice "), (Strings{"Invoice 1001", "Invoice 1002", "Invoice 1002", "Invoice 1003"}));
  EXPECT_EQ(PerPage(canvas, "for "), (Strings{"for Anadolu Foods", "for Bosphorus Tea", "for Bosphorus Tea",
                                               "for Delta Spice"}));
  EXPECT_EQ(PerPage(canvas, "Page "), (Strings{"Page 1 of 4", "Page 2 of 4", "Page 3 of 4", "Page 4 of 4"}));
  // The header keeps its place above the body.
  EXPECT_EQ(canvas.Texts(1), (Strings{"Invoice 1001", "for Anadolu Foods", "Bill to: Anadolu Foods, Izmir",
                                      "Item / Qty / Price", "Black tea 500 g / 2 / 4.5", "Turkish coffee / 2 / 6.25",
                                      "Total due 21.5", "Page 1 of 4"}));
  EXPECT_FLOAT_EQ(TopOf(canvas, "Invoice 1001"), 20);
  EXPECT_FLOAT_EQ(TopOf(canvas, "Bill to: Anadolu Foods, Izmir"), 50);
  ASSERT_GE(canvas.Texts(3).size(), 3u);
  EXPECT_EQ(canvas.Texts(3)[0], "Invoice 1002");
  EXPECT_EQ(canvas.Texts(3)[2], "Tea glass set 9 / 1 / 14");
}

TEST(WalkPages, FirstPageHeaderReadsTheFirstRecordWithOrWithoutATitle) {
  struct Case {
    bool Title;
    bool DefaultSource;  // the names are the DataSource property, not a named source
    Strings Headers;
  };
  // Body 20..80: two 25-point rows below the header, one on the page with the title.
  const Case cases[] = {
      {false, false, {"From a", "From c", "From e"}},
      {false, true, {"From a", "From c", "From e"}},
      {true, false, {"From a", "From b", "From d"}},
      {true, true, {"From a", "From b", "From d"}},
  };
  for (const Case& c : cases) {
    TMemDataSet names;
    test::FillNames(names, {"a", "b", "c", "d", "e"});
    auto page = test::NewPage(100);
    if (c.Title) AddLabel(*AddBand(*page, btTitle, 10), "Names");
    AddLabel(*AddBand(*page, btPageHeader, 10), "From [Name]");
    AddLabel(*AddBand(*page, btMasterData, 25, c.DefaultSource ? "" : "N"), "[Name]");
    TReportEngine engine;
    if (c.DefaultSource)
      engine.SetDataSource(&names);
    else
      engine.SetDataSource("N", &names);
    TRecordingCanvas canvas;
    TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
    EXPECT_EQ(PerPage(canvas, "From"), c.Headers) << "title " << c.Title << " default " << c.DefaultSource;
    // Headers sit below the title and above the first row.
    const float top = c.Title ? 30 : 20;
    EXPECT_FLOAT_EQ(TopOf(canvas, "From a"), top);
    EXPECT_FLOAT_EQ(TopOf(canvas, "a"), top + 10);
  }
}

TEST(WalkPages, TitleReadsTheFirstRecordInTheDrawingPass) {
  // The counting pass leaves the data on its last record; the title is drawn before
  // the master band moves it again.
  for (const bool defaultSource : {false, true}) {
    TMemDataSet names;
    test::FillNames(names, {"a", "b", "c"});
    auto page = test::NewPage(100);
    AddLabel(*AddBand(*page, btTitle, 10), defaultSource ? "Title [Name]" : "Title [N.Name]");
    AddLabel(*AddBand(*page, btMasterData, 25, defaultSource ? "" : "N"), "[Name]");
    TReportEngine engine;
    if (defaultSource)
      engine.SetDataSource(&names);
    else
      engine.SetDataSource("N", &names);
    TRecordingCanvas canvas;
    TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
    EXPECT_EQ(PerPage(canvas, "Title")[0], "Title a") << "default " << defaultSource;
  }
}

TEST(WalkPages, FirstRecordOfAPagePerMasterBandIsCheckedAgainstThePageBottom) {
  TMemDataSet orders, lines;
  test::FillNames(orders, {"o1", "o2"});
  test::FillNames(lines, {"l1"});
  auto page = test::NewPage(300);  // body 20..260 above a 20-point footer
  AddLabel(*AddBand(*page, btPageBody, 200), "introduction");
  AddLabel(*AddBand(*page, btMasterData, 80, "Orders"), "order [Name]");
  AddLabel(*AddBand(*page, btDetailData, 10, "Lines"), "line [Name]");
  AddLabel(*AddBand(*page, btPageFooter, 20), "footer [PageNo]");
  TReportEngine engine;
  engine.SetDataSource("Orders", &orders);
  engine.SetDataSource("Lines", &lines);
  TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  // The first order does not fit below the introduction (220 + 80 > 260) and starts
  // the next page; each later order forces its own page as before.
  EXPECT_EQ(canvas.Placed(), (Strings{"p1@20:introduction", "p1@260:footer 1", "p2@20:order o1", "p2@100:line l1",
                                      "p2@260:footer 2", "p3@20:order o2", "p3@100:line l1", "p3@260:footer 3"}));
}

TEST(WalkPages, APageThatHoldsNothingIsNeverBroken) {
  struct Case {
    const char* Name;
    bool Title;
    int Pages;
    Strings Placed;
  };
  // A band taller than the page prints on the page it comes to first when that page
  // holds nothing but its header, and runs past the footer area; a title is content.
  const Case cases[] = {
      {"first band of the report",
       false,
       2,
       {"p1@20:head 1", "p1@30:huge", "p1@260:foot 1", "p2@20:head 2", "p2@30:after", "p2@260:foot 2"}},
      {"after a title",
       true,
       3,
       {"p1@20:title", "p1@30:head 1", "p1@260:foot 1", "p2@20:head 2", "p2@30:huge", "p2@260:foot 2",
        "p3@20:head 3", "p3@30:after", "p3@260:foot 3"}},
  };
  for (const Case& c : cases) {
    auto page = test::NewPage(300);
    if (c.Title) AddLabel(*AddBand(*page, btTitle, 10), "title");
    AddLabel(*AddBand(*page, btPageHeader, 10), "head [PageNo]");
    AddLabel(*AddBand(*page, btPageBody, 500), "huge");
    AddLabel(*AddBand(*page, btPageBody, 10), "after");
    AddLabel(*AddBand(*page, btPageFooter, 20), "foot [PageNo]");
    TReportEngine engine;
    TRecordingCanvas canvas;
    TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
    EXPECT_EQ(canvas.Placed(), c.Placed) << c.Name;
    EXPECT_EQ(canvas.Pages, c.Pages) << c.Name;
    EXPECT_EQ(TReportEngineRun::Of(engine).CountPages(*page, canvas), c.Pages) << c.Name;
  }

  // A data table on a page too low for its header row and one record prints a record
  // on every page, with no empty page between them.
  TMemDataSet items;
  test::FillNames(items, {"x", "y", "z"});
  auto page = test::NewPage(80);  // body 20..60: 40 points for rows of 25
  TReportBand* band = AddBand(*page, btPageBody, 30);
  TReportElement* table = test::AddElement(*band, retTable, 0, 0, 200, 25);
  table->DataField = "Items";
  table->Rows = 1;
  table->Cols = 1;
  table->CellTexts = {"Name"};
  table->ColFields = {"Name"};
  TReportEngine engine;
  engine.SetDataSource("Items", &items);
  TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  EXPECT_EQ(canvas.Pages, 3);
  EXPECT_EQ(PerPage(canvas, ""), (Strings{"Name | x", "Name | y", "Name | z"}));
}

// Item, Amount: a 1, b 2, c 4, d 8, e 16.
void FillAmounts(TMemDataSet& Ds) {
  Ds.AddField("Item", ftString, 10);
  Ds.AddField("Amount", ftInteger);
  int amount = 1;
  for (const char* item : {"a", "b", "c", "d", "e"}) {
    Ds.AppendRecord({item, amount});
    amount *= 2;
  }
  Ds.Open();
}

TEST(WalkPages, PageTotalsCoverTheRecordsPrintedAboveThem) {
  TMemDataSet ds;
  FillAmounts(ds);
  auto page = test::NewPage(120);  // body 30..80 below the header: two 25-point rows a page
  AddLabel(*AddBand(*page, btPageHeader, 10), "Brought forward [SUM(Amount)]");
  AddLabel(*AddBand(*page, btMasterData, 25, "D"), "[Item] [Amount] running [SUM(Amount)]");
  AddLabel(*AddBand(*page, btPageFooter, 20), "Carried forward [SUM(Amount)] of [COUNT()] items");
  TReportEngine engine;
  engine.SetDataSource("D", &ds);
  TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  // A row's own running total includes it; the footer of the page it did not fit on
  // and the header of its new page do not.
  EXPECT_EQ(canvas.Texts(), (Strings{"Brought forward 0", "a 1 running 1", "b 2 running 3",
                                     "Carried forward 3 of 2 items", "Brought forward 3", "c 4 running 7",
                                     "d 8 running 15", "Carried forward 15 of 4 items", "Brought forward 15",
                                     "e 16 running 31", "Carried forward 31 of 5 items"}));
}

TEST(WalkPages, PageTotalsWithDetailsAndAPagePerOrder) {
  TMemDataSet orders;
  orders.AddField("Id", ftInteger);
  orders.AddField("Shipping", ftInteger);
  orders.AppendRecord({1, 3});
  orders.AppendRecord({2, 4});
  orders.Open();
  test::TDetailOf lines(orders, "Id");
  lines.AddField("Order", ftInteger);
  lines.AddField("Amount", ftInteger);
  for (int amount : {5, 6, 7, 8}) lines.AppendAll({1, amount});
  lines.AppendAll({2, 1});
  lines.Open();
  auto page = test::NewPage(120);  // body 20..80: three 20-point bands a page
  AddLabel(*AddBand(*page, btMasterData, 20, "Orders"), "Order [Id]");
  AddLabel(*AddBand(*page, btDetailData, 20, "Lines"), "[Amount] running [SUM(Amount)]");
  AddLabel(*AddBand(*page, btPageFooter, 20), "Carried [SUM(Amount)] shipping [SUM(Shipping)]");
  TReportEngine engine;
  engine.SetDataSource("Orders", &orders);
  engine.SetDataSource("Lines", &lines);
  TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  // The line 7 moves to page 2, order 2 forces page 3: neither is in the footer of
  // the page before it.
  EXPECT_EQ(canvas.Placed(), (Strings{"p1@20:Order 1", "p1@40:5 running 5", "p1@60:6 running 11",
                                      "p1@80:Carried 11 shipping 3", "p2@20:7 running 18", "p2@40:8 running 26",
                                      "p2@80:Carried 26 shipping 3", "p3@20:Order 2", "p3@40:1 running 27",
                                      "p3@80:Carried 27 shipping 7"}));
}

TEST(WalkPages, PageFooterOfAGroupedListingShowsTheRunningTotal) {
  TMemDataSet sales;
  test::FillSales(sales);
  sales.AppendRecord({"West", "Dune", "i6", 1});
  auto page = test::NewPage(120);  // body 20..80: three 20-point bands a page
  AddLabel(*AddBand(*page, btGroupHeader, 20, "", "Region"), "[Region]");
  AddLabel(*AddBand(*page, btMasterData, 20, "Sales"), "[Item] [Amount]");
  AddLabel(*AddBand(*page, btGroupFooter, 20), "Total [Region] [SUM(Amount)]");
  AddLabel(*AddBand(*page, btSummary, 20), "Grand total [SUM(Amount)]");
  AddLabel(*AddBand(*page, btPageFooter, 20), "Carried [SUM(Amount)]");
  TReportEngine engine;
  engine.SetDataSource("Sales", &sales);
  TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  // Pages break before a master row (twice), a group header and the summary; each
  // footer shows the total of every row above it, not a group's, whichever band
  // broke the page.
  EXPECT_EQ(PerPage(canvas, "Carried"),
            (Strings{"Carried 30", "Carried 35", "Carried 45", "Carried 46", "Carried 46"}));
  EXPECT_EQ(PerPage(canvas, "Total"), (Strings{"", "Total North 35", "Total South 10", "Total West 1", ""}));
  EXPECT_EQ(PerPage(canvas, "Grand").back(), "Grand total 46");
}

TEST(WalkPages, StartPageNumbersNearTheIntegerLimitsAreClamped) {
  struct Case {
    int32_t Start;
    Strings Numbers;
  };
  const Case cases[] = {
      {std::numeric_limits<int32_t>::max(), {"1000000000/1000000002", "1000000001/1000000002", "1000000002/1000000002"}},
      {2147483000, {"1000000000/1000000002", "1000000001/1000000002", "1000000002/1000000002"}},
      {999999999, {"999999999/1000000001", "1000000000/1000000001", "1000000001/1000000001"}},
      {-5, {"-5/-3", "-4/-3", "-3/-3"}},
      {std::numeric_limits<int32_t>::min(), {"-1000000000/-999999998", "-999999999/-999999998", "-999999998/-999999998"}},
  };
  for (const Case& c : cases) {
    TMemDataSet ds;
    test::FillNames(ds, {"r0", "r1", "r2", "r3", "r4", "r5"});
    auto page = test::NewPage(120);  // body 20..80 above a 20-point footer: two rows a page
    page->StartPageNumber = c.Start;
    AddLabel(*AddBand(*page, btMasterData, 25, "N"), "[Name]");
    AddLabel(*AddBand(*page, btPageFooter, 20), "[PageNo]/[TotalPages]");
    TReportEngine engine;
    engine.SetDataSource("N", &ds);
    std::vector<int> rendered;
    engine.SetOnPageRendered([&](TComponent*, int n, int) { rendered.push_back(n); });
    TReportEngineRun::Of(engine).SetFireEvents(true);
    TRecordingCanvas canvas;
    TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
    EXPECT_EQ(PerPage(canvas, "").size(), 3u) << c.Start;
    Strings numbers;
    for (int p = 1; p <= canvas.Pages; ++p) numbers.push_back(canvas.Texts(p).back());
    EXPECT_EQ(numbers, c.Numbers) << c.Start;
    ASSERT_EQ(rendered.size(), 3u) << c.Start;
    EXPECT_EQ(rendered[1], rendered[0] + 1) << c.Start;
    EXPECT_EQ(TReportEngineRun::Of(engine).CountPages(*page, canvas), 3) << c.Start;
    EXPECT_EQ(page->StartPageNumber, c.Start);  // the report keeps what it was given
  }
}

}  // namespace
}  // namespace korvel
