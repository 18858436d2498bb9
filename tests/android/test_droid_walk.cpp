// The band walk and element drawing of the platform-canvas back-end, recorded: which
// texts land on which page, and the geometry handed to the page canvas.

#include <gtest/gtest.h>

#include <algorithm>

#include "RecordingPageCanvas.h"
#include "android/PDFDrawing.h"
#include "draw/uBarcodeCore.h"
#include "engine/RecordingCanvas.h"
#include "engine/WalkTestSupport.h"
#include "engine/droid/uReportEngineDroid.h"
#include "platform/Messages.h"
#include "rtl/MainThread.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

using test::AddBand;
using test::AddElement;
using test::AddLabel;
using test::TPageCall;
using test::TRecordedDocument;
using Texts = std::vector<std::string>;

class DroidWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine.SetPDFDrawing(&Drawing);
    TDroidEngine::Of(Engine).SetDocumentFactory(Store.Factory());
  }
  // Generates Page and waits for the completion step; the recorded document.
  const TRecordedDocument& Generate(TReportPage& Page) {
    bool done = false;
    std::string error;
    TScopedMessageHandler messages([&](const std::string& T) {
      error = T;
      done = true;
    });
    TPDFOpenHandler previous = SetPDFOpenHandler([&](const std::string&) { done = true; });
    Engine.ShowReport(Page, Dir.File("out.pdf"));
    for (int i = 0; i < 600 && !done; ++i) CheckSynchronize(50);
    SetPDFOpenHandler(std::move(previous));
    EXPECT_EQ(error, "");
    static const TRecordedDocument none;
    const TRecordedDocument* d = Store.Written();
    return d ? *d : none;
  }

  // The texts of every page as the desktop pipeline draws Page with the same engine.
  std::vector<Texts> DesktopTexts(TReportPage& Page) {
    test::TRecordingCanvas canvas;
    TReportEngineRun::Of(Engine).RunTwoPasses(Page, canvas);
    std::vector<Texts> pages;
    for (int p = 1; p <= canvas.Pages; ++p) pages.push_back(canvas.Texts(p));
    return pages;
  }

  test::TempDir Dir;
  test::TRecordingDocumentStore Store;
  TPDFDrawing Drawing;
  TReportEngine Engine;
};

TEST_F(DroidWalk, HeadersTitlesAndMasterRecordsOverPages) {
  TMemDataSet names;
  test::FillNames(names, {"Ada", "Ben", "Cem"});
  Engine.SetDataSource("Names", &names);
  auto page = test::NewPage(300, 300);  // content 260 high
  AddLabel(*AddBand(*page, btTitle, 20), "Title");
  AddLabel(*AddBand(*page, btPageHeader, 20), "H1");
  AddLabel(*AddBand(*page, btPageHeader, 20), "H2");
  AddLabel(*AddBand(*page, btMasterData, 100, "Names"), "[Name]");
  AddLabel(*AddBand(*page, btPageFooter, 20), "Foot [Name]");
  const TRecordedDocument& doc = Generate(*page);
  ASSERT_EQ(doc.Pages.size(), 2u);
  // Both headers on the first page where they stand, after the title; later pages
  // repeat the last header only. Footers show the master record.
  EXPECT_EQ(doc.Texts(0), (Texts{"Title", "H1", "H2", "Ada", "Foot Ben"}));
  EXPECT_EQ(doc.Texts(1), (Texts{"H2", "Ben", "Cem", "Foot Cem"}));
  EXPECT_EQ(doc.Pages[0]->PageInfo.Width, 300);
  EXPECT_EQ(doc.Pages[1]->PageInfo.PageNumber, 2);
}

// A band taller than the page prints on the page it comes to when that page holds
// nothing but its header, instead of leaving that page empty; after content it starts
// the next page as before.
TEST_F(DroidWalk, ABandTallerThanThePageLeavesNoEmptyPage) {
  struct Case {
    const char* Name;
    bool Before;
    bool Title;
    std::vector<Texts> Pages;
  };
  const Case cases[] = {
      {"first band", false, false, {{"Head", "huge", "Foot"}, {"Head", "after", "Foot"}}},
      {"after the title", false, true, {{"Title", "Head", "huge", "Foot"}, {"Head", "after", "Foot"}}},
      {"after content", true, false, {{"Head", "before", "Foot"}, {"Head", "huge", "Foot"}, {"Head", "after", "Foot"}}},
  };
  for (const Case& c : cases) {
    auto page = test::NewPage(300, 300);
    if (c.Title) AddLabel(*AddBand(*page, btTitle, 20), "Title");
    AddLabel(*AddBand(*page, btPageHeader, 20), "Head");
    if (c.Before) AddLabel(*AddBand(*page, btPageBody, 20), "before");
    AddLabel(*AddBand(*page, btPageBody, 500), "huge");
    AddLabel(*AddBand(*page, btPageBody, 20), "after");
    AddLabel(*AddBand(*page, btPageFooter, 20), "Foot");
    Store.Docs.clear();  // the documents of the case before
    const TRecordedDocument& doc = Generate(*page);
    ASSERT_EQ(doc.Pages.size(), c.Pages.size()) << c.Name;
    for (size_t p = 0; p < c.Pages.size(); ++p) EXPECT_EQ(doc.Texts(p), c.Pages[p]) << c.Name << ", page " << p + 1;
  }
}

TEST_F(DroidWalk, MasterWithoutDataPrintsOnceAndAggregatesSeeMasterAndDetailRecords) {
  TMemDataSet orders, lines;
  orders.AddField("Qty", ftInteger);
  orders.AppendRecord({2});
  orders.AppendRecord({3});
  orders.Open();
  lines.AddField("Price", ftInteger);
  lines.AppendRecord({100});
  lines.Open();
  Engine.SetDataSource("Orders", &orders);
  Engine.SetDataSource("Lines", &lines);
  auto page = test::NewPage(800, 300);
  AddLabel(*AddBand(*page, btMasterData, 20, "Missing"), "once");
  AddLabel(*AddBand(*page, btMasterData, 20, "Orders"), "q[Qty]");
  AddLabel(*AddBand(*page, btDetailData, 20, "Lines"), "p[Price]");
  AddLabel(*AddBand(*page, btSummary, 20), "[SUM(Qty)] [SUM(Price)]");
  const TRecordedDocument& doc = Generate(*page);
  ASSERT_EQ(doc.Pages.size(), 2u);  // a master band with details: one page per record
  EXPECT_EQ(doc.Texts(0), (Texts{"once", "q2", "p100"}));
  ASSERT_EQ(doc.Texts(1).size(), 3u);
  EXPECT_EQ(doc.Texts(1)[2], "5 200");  // the detail line of both orders counts
}

TEST_F(DroidWalk, ElementPositionsAndBarcodeTextLines) {
  auto page = test::NewPage(800, 400);
  page->MarginLeft = 30;
  TReportBand* band = AddBand(*page, btTitle, 300);
  TReportElement* line = AddElement(*band, retLine, 10, 5, 100, 0);
  line->X2 = 110;
  line->Y2 = 25;
  struct Case {
    float Height, Text, Bars;
  } cases[] = {{60, 10.8f, 49.2f}, {100, 14, 86}, {30, 7, 23}};
  float top = 40;
  for (const Case& k : cases) {
    TReportElement* b = AddElement(*band, retBarcode, 10, top, 200, k.Height);
    b->Text = "KV-1";
    top += k.Height + 10;
  }
  TReportElement* upca = AddElement(*band, retBarcode, 10, top, 95, 40);
  upca->Text = "UPCA:036000291452";
  upca->ShowBarcodeText = false;

  const TRecordedDocument& doc = Generate(*page);
  ASSERT_EQ(doc.Pages.size(), 1u);
  const auto& calls = doc.Pages[0]->Recorder.Calls;
  auto lines = doc.Pages[0]->Recorder.Of("Line");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ((std::vector<float>{lines[0].A, lines[0].B, lines[0].C, lines[0].D}),
            (std::vector<float>{40, 25, 140, 45}));  // band-relative ends, margins added

  // Each barcode: bars as high as the bar part, then its text line 0.8 of the text part.
  top = 40;
  size_t at = 0;
  for (const Case& k : cases) {
    const float y = 20 + top;
    while (at < calls.size() && !(calls[at].Op == "Rect" && calls[at].B == y)) ++at;
    ASSERT_LT(at, calls.size()) << k.Height;
    EXPECT_FLOAT_EQ(calls[at].D - calls[at].B, k.Bars) << k.Height;
    while (at < calls.size() && calls[at].Op != "Text") ++at;
    ASSERT_LT(at, calls.size());
    EXPECT_EQ(calls[at].Text, "KV-1");
    EXPECT_FLOAT_EQ(calls[at].Paint.TextSize, 0.8f * k.Text) << k.Height;
    top += k.Height + 10;
  }
  // UPC-A goes to EAN-13 with a leading 0: one module-wide bar per dark module.
  const std::string modules = EAN13Modules("0036000291452");
  std::vector<float> expected, drawn;
  for (size_t i = 0; i < modules.size(); ++i)
    if (modules[i] == '1') expected.push_back(40 + static_cast<float>(i));
  for (const TPageCall& c : calls)
    if (c.Op == "Rect" && c.B == 20 + top) drawn.push_back(c.A);
  EXPECT_EQ(drawn, expected);
}


// Customers and their payments (Arden two, Brisk none, Coral one), the payments
// filtered by the current customer as a parameterised query is.
struct TStatement {
  TMemDataSet Customers;
  test::TDetailOf Payments{Customers, "Name"};
  TStatement() {
    test::FillNames(Customers, {"Arden", "Brisk", "Coral"});
    Payments.AddField("Customer", ftString, 20);
    Payments.AddField("Amount", ftInteger);
    Payments.AppendAll({"Arden", 10});
    Payments.AppendAll({"Arden", 20});
    Payments.AppendAll({"Coral", 5});
    Payments.Open();
  }
};

TEST_F(DroidWalk, SubreportInAMasterBandPrintsOncePerRecord) {
  for (bool flow : {true, false}) {
    TStatement data;
    Engine.SetDataSource("Customers", &data.Customers);
    Engine.SetDataSource("Payments", &data.Payments);
    auto sub = test::NewPage();
    AddLabel(*AddBand(*sub, btMasterData, 15, "Payments"), "paid [Amount]");
    AddLabel(*AddBand(*sub, btSummary, 15), "sum [SUM(Amount)]");
    sub->SaveToFile(Dir.File("payments.json"));
    Engine.SetReportFile(Dir.File("statement.json"));
    auto page = test::NewPage(1000, 300);
    TReportBand* band = AddBand(*page, btMasterData, flow ? 15 : 45, "Customers");
    AddLabel(*band, "[Name]");
    TReportElement* s = AddElement(*band, retSubreport, 40, flow ? 15 : 0, 200, 45);
    s->SubReportFile = "payments.json";
    s->SubReportFlow = flow;
    const TRecordedDocument& doc = Generate(*page);
    ASSERT_EQ(doc.Pages.size(), 1u);
    // Flowing below the customer, or walked inside the fixed subreport's 45 points.
    EXPECT_EQ(doc.Texts(0), (Texts{"Arden", "paid 10", "paid 20", "sum 30", "Brisk", "sum 0", "Coral", "paid 5",
                                   "sum 5"}))
        << "flow " << flow;
  }
}

TEST_F(DroidWalk, PageHeaderAndFooterKeepTheirPlaceBesideAnIndentedSubreport) {
  TMemDataSet items;
  test::FillNames(items, {"a", "b", "c", "d", "e", "f", "g"});
  Engine.SetDataSource("Items", &items);
  auto sub = test::NewPage();
  AddElement(*AddBand(*sub, btMasterData, 20, "Items"), retLabel, 0, 0, 60, 20)->Text = "[Name]";
  sub->SaveToFile(Dir.File("items.json"));
  Engine.SetReportFile(Dir.File("report.json"));
  auto page = test::NewPage(120, 300);  // three rows a page
  AddElement(*AddBand(*page, btPageHeader, 10), retLabel, 0, 0, 130, 10)->Text = "header";
  TReportElement* s = AddElement(*AddBand(*page, btPageBody, 10), retSubreport, 200, 0, 60, 10);
  s->SubReportFile = "items.json";
  s->SubReportFlow = true;
  AddElement(*AddBand(*page, btPageFooter, 10), retLabel, 0, 0, 130, 10)->Text = "footer";
  const TRecordedDocument& doc = Generate(*page);
  ASSERT_EQ(doc.Pages.size(), 3u);
  int seen = 0;
  for (const auto& p : doc.Pages)
    for (const TPageCall& c : p->Recorder.Of("Text")) {
      if (c.Text != "header" && c.Text != "footer") continue;
      EXPECT_LT(c.A, 100) << c.Text;  // at the margin, not 200 points to the right
      ++seen;
    }
  EXPECT_EQ(seen, 6);
}

// Invoices grouped by customer with their lines as details, a brought-forward total in
// the page header, running totals on the lines, group and report totals and a carried
// total in the page footer: every figure as the desktop pipeline prints it, none left
// over from the counting pass.
TEST_F(DroidWalk, TotalsAndPageHeaderRecordsAsOnTheDesktop) {
  TMemDataSet invoices;
  test::TDetailOf lines(invoices, "InvoiceNo");
  test::FillInvoices(invoices, lines);
  Engine.SetDataSource("Invoices", &invoices);
  Engine.SetDataSource("Lines", &lines);
  auto page = test::NewPage(200, 300);  // 140 points of body: 7 lines of 20
  AddLabel(*AddBand(*page, btTitle, 20), "Title");
  AddLabel(*AddBand(*page, btPageHeader, 20), "Head [InvoiceNo] #[RecordNo] brought [SUM(Qty)] [SUM(Total)]");
  TReportBand* group = AddBand(*page, btGroupHeader, 20);
  group->GroupCondition = "Customer";
  AddLabel(*group, "Customer [Customer]");
  AddLabel(*AddBand(*page, btMasterData, 20, "Invoices"), "Invoice [InvoiceNo]");
  AddLabel(*AddBand(*page, btDetailData, 20, "Lines"), "[Item] so far [SUM(Qty)]");
  AddLabel(*AddBand(*page, btGroupFooter, 20), "Group [SUM(Qty)]");
  AddLabel(*AddBand(*page, btSummary, 20), "Total [SUM(Qty)] of [COUNT()]");
  AddLabel(*AddBand(*page, btPageFooter, 20), "Page [PageNo] of [totalpages] carried [SUM(Qty)]");
  const TRecordedDocument& doc = Generate(*page);
  const std::vector<Texts> desk = DesktopTexts(*page);
  ASSERT_EQ(doc.Pages.size(), desk.size());
  for (size_t p = 0; p < desk.size(); ++p) EXPECT_EQ(doc.Texts(p), desk[p]) << "page " << p + 1;
  // The figures themselves: 2+2 for 1001, ten lines of 1 for 1002, 4 for 1003.
  ASSERT_EQ(doc.Pages.size(), 4u);
  EXPECT_EQ(doc.Texts(0), (Texts{"Title", "Head 1001 #1 brought 0 0", "Customer Anadolu Foods", "Invoice 1001",
                                 "Black tea 500 g so far 2", "Turkish coffee so far 4", "Group 4",
                                 "Page 1 of 4 carried 4"}));
  EXPECT_EQ(doc.Texts(1).front(), "Head 1002 #2 brought 4 21.5");
  EXPECT_EQ(doc.Texts(3).back(), "Page 4 of 4 carried 18");
  EXPECT_EQ(doc.Texts(3)[doc.Texts(3).size() - 2], "Total 18 of 3");
}

// A named sub-detail data source that is not bound prints nothing; a sub-detail band
// without a data source prints once per detail record. Data-table captions are text.
TEST_F(DroidWalk, UnboundSubdetailsAndDataTableCaptions) {
  TMemDataSet orders, lines;
  test::FillOrders(orders, lines);
  Engine.SetDataSource("Orders", &orders);
  Engine.SetDataSource("Lines", &lines);
  auto page = test::NewPage(800, 300);
  TReportBand* group = AddBand(*page, btGroupHeader, 20);
  group->GroupCondition = "'all'";
  AddLabel(*group, "G");
  AddLabel(*AddBand(*page, btMasterData, 20, "Orders"), "order [Id]");
  AddLabel(*AddBand(*page, btDetailData, 20, "Lines"), "[Item]");
  AddLabel(*AddBand(*page, btSubdetailData, 20, "Missing"), "unbound");
  AddLabel(*AddBand(*page, btSubdetailData, 20), "plain");
  TReportElement* t = AddElement(*AddBand(*page, btSummary, 60), retTable, 0, 0, 200, 40);
  t->DataField = "Lines";
  t->Cols = 1;
  t->Rows = 2;
  t->CellTexts = {"Name [1+1]"};
  t->ColFields = {"Item"};
  const TRecordedDocument& doc = Generate(*page);
  ASSERT_EQ(doc.Pages.size(), 1u);
  const Texts texts = doc.Texts(0);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "unbound"), 0);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "plain"), 6);  // 3 orders of 2 lines
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Name [1+1]"), texts.end()) << ::testing::PrintToString(texts);
}

// The total page count is counted for every way a text reads it, any letter case.
TEST_F(DroidWalk, TotalPagesInExpressionsIsCounted) {
  TMemDataSet names;
  test::FillNames(names, {"Ada", "Ben", "Cem"});
  Engine.SetDataSource("Names", &names);
  const std::pair<const char*, const char*> cases[] = {
      {"[TotalPages]", "3"},
      {"{TotalPages}", "3"},
      {"[IIF(totalpages = 3, 'three', 'other')]", "three"},
      {"[totalPAGES]", "3"},
      {"[ToplamSayfa]", "3"},
  };
  for (const auto& [text, shown] : cases) {
    SCOPED_TRACE(text);
    auto page = test::NewPage(160, 300);
    AddLabel(*AddBand(*page, btMasterData, 100, "Names"), "[Name]");
    AddLabel(*AddBand(*page, btPageFooter, 20), text);
    Store.Docs.clear();
    Engine.SetVariable("TotalPages", "");  // nothing left from the case before
    const TRecordedDocument& doc = Generate(*page);
    ASSERT_EQ(doc.Pages.size(), 3u);
    EXPECT_EQ(doc.Texts(0).back(), shown);
  }
}

}  // namespace
}  // namespace korvel
