// Subreports in data bands: a flowing or fixed subreport printed once per record of a
// master or detail band with the subreport's data run again for that record, the
// report's page headers and footers around page breaks inside a flowing subreport,
// and the page header of a page that holds only the summary.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingCanvas.h"
#include "WalkTestSupport.h"
#include "data/SqliteFixture.h"
#include "data/uMemDataSet.h"
#include "data/uSqliteDataSet.h"
#include "engine/uReportEngine.h"
#include "engine/uReportEngineRun.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

using test::AddBand;
using test::AddElement;
using test::AddLabel;
using test::TRecordingCanvas;
using Strings = std::vector<std::string>;

TReportElement* AddSubreport(TReportBand& Band, const std::string& File, bool Flow, float Left, float Top,
                             float Height = 20) {
  TReportElement* e = AddElement(Band, retSubreport, Left, Top, 200, Height);
  e->SubReportFile = File;
  e->SubReportFlow = Flow;
  return e;
}

// Customers with their payments: Arden three, Brisk none, Coral two.
const char* kStatementScript = R"sql(
CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT NOT NULL);
CREATE TABLE payments (customer_id INTEGER NOT NULL, paid_on TEXT NOT NULL, amount INTEGER NOT NULL);
INSERT INTO customers VALUES (1, 'Arden'), (2, 'Brisk'), (3, 'Coral');
INSERT INTO payments VALUES (1, '01-05', 10), (1, '02-05', 20), (1, '03-05', 30), (3, '01-09', 5), (3, '02-09', 7);
)sql";

// The statement data over SQLite: "Customers" and "Payments" of the current customer.
struct TStatementData {
  test::TempDir Dir;
  TSqliteDataSet Customers, Payments;
  TStatementData() {
    const std::string db = Dir.File("shop.db");
    test::MakeSqliteDb(db, kStatementScript);
    Customers.DatabaseFile = Payments.DatabaseFile = db;
    Customers.SQL = "SELECT id, name FROM customers ORDER BY id";
    Payments.SQL = "SELECT paid_on, amount FROM payments WHERE customer_id = :Customers.id ORDER BY paid_on";
    Payments.MasterLookup = [this](const std::string& name) -> TDataSet* {
      return name == "Customers" ? &Customers : nullptr;
    };
    Customers.Open();
    Payments.Open();
  }
  void Bind(TReportEngine& Engine) {
    Engine.SetDataSource("Customers", &Customers);
    Engine.SetDataSource("Payments", &Payments);
    Engine.SetReportFile(Dir.File("statement.json"));
  }
};

// The payments subreport: one 25-point row per payment and their total.
void SavePaymentsSubreport(const std::string& File) {
  auto sub = test::NewPage(2000);
  AddLabel(*AddBand(*sub, btMasterData, 25, "Payments"), "[paid_on] [amount]");
  AddLabel(*AddBand(*sub, btSummary, 25), "[Customers.name] paid [SUM(amount)] in [COUNT()]");
  sub->SaveToFile(File);
}

TEST(SubreportRecords, FlowingSubreportInAMasterBandPrintsOncePerRecord) {
  TStatementData data;
  SavePaymentsSubreport(data.Dir.File("payments.json"));
  auto page = test::NewPage(200);  // body from 30 (below the header) to 170
  AddLabel(*AddBand(*page, btPageHeader, 10), "statement of [name], page [PageNo]");
  TReportBand* customer = AddBand(*page, btMasterData, 40, "Customers");
  AddLabel(*customer, "[RecordNo]. [name]");
  AddSubreport(*customer, "payments.json", true, 30, 20);
  AddLabel(*AddBand(*page, btSummary, 20), "customers [COUNT(name)]");
  AddLabel(*AddBand(*page, btPageFooter, 10), "footer [PageNo] [name]");

  TReportEngine engine;
  data.Bind(engine);
  TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  // Each customer's band takes the 20 points above the subreport; that customer's
  // payments flow below it, over a page break, with the report's header and footer
  // reading the customer; then the next customer.
  EXPECT_EQ(canvas.Placed(), (Strings{
                                 "p1@20:statement of Arden, page 1",
                                 "p1@30:1. Arden",
                                 "p1@50:01-05 10",
                                 "p1@75:02-05 20",
                                 "p1@100:03-05 30",
                                 "p1@125:Arden paid 60 in 3",
                                 "p1@150:2. Brisk",
                                 "p1@170:footer 1 Brisk",
                                 "p2@20:statement of Brisk, page 2",
                                 "p2@30:Brisk paid 0 in 0",
                                 "p2@55:3. Coral",
                                 "p2@75:01-09 5",
                                 "p2@100:02-09 7",
                                 "p2@125:Coral paid 12 in 2",
                                 "p2@150:customers 3",
                                 "p2@170:footer 2 Coral",
                             }));
  ASSERT_NE(canvas.FindText("01-05 10"), nullptr);
  EXPECT_EQ(canvas.FindText("01-05 10")->R.Left, 20 + 30);
  // The page header and footer stay at the report's margin, also when the page
  // breaks inside the subreport.
  for (const char* text : {"footer 1 Brisk", "statement of Brisk, page 2"}) {
    ASSERT_NE(canvas.FindText(text), nullptr) << text;
    EXPECT_EQ(canvas.FindText(text)->R.Left, 20) << text;
  }
}

// Customers, their invoices and each invoice's lines in memory: every invoice prints
// its lines through a flowing subreport in the invoice (detail) band.
TEST(SubreportRecords, FlowingSubreportInADetailBandPrintsOncePerDetailRecord) {
  test::TempDir dir;
  auto sub = test::NewPage();
  AddLabel(*AddBand(*sub, btMasterData, 10, "Lines"), "[Item]");
  sub->SaveToFile(dir.File("lines.json"));

  TMemDataSet customers;
  test::FillNames(customers, {"Arden", "Brisk"});
  test::TDetailOf invoices(customers, "Name");
  invoices.AddField("Name", ftString, 20);
  invoices.AddField("No", ftInteger);
  invoices.AppendAll({"Arden", 1});
  invoices.AppendAll({"Arden", 2});
  invoices.AppendAll({"Brisk", 3});
  invoices.Open();
  test::TDetailOf lines(invoices, "No");
  lines.AddField("No", ftInteger);
  lines.AddField("Item", ftString, 20);
  lines.AppendAll({1, "tea"});
  lines.AppendAll({1, "oil"});
  lines.AppendAll({3, "salt"});
  lines.Open();

  // A master band with details: a page per customer.
  auto page = test::NewPage(1000);
  AddLabel(*AddBand(*page, btMasterData, 10, "Customers"), "customer [Name]");
  TReportBand* invoice = AddBand(*page, btDetailData, 20, "Invoices");
  AddLabel(*invoice, "invoice [No]");
  AddSubreport(*invoice, "lines.json", true, 10, 10);
  AddLabel(*AddBand(*page, btSummary, 10), "invoices [COUNT(No)]");
  TReportEngine engine;
  engine.SetDataSource("Customers", &customers);
  engine.SetDataSource("Invoices", &invoices);
  engine.SetDataSource("Lines", &lines);
  engine.SetReportFile(dir.File("report.json"));
  TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  EXPECT_EQ(canvas.Placed(), (Strings{
                                 "p1@20:customer Arden",
                                 "p1@30:invoice 1",
                                 "p1@40:tea",
                                 "p1@50:oil",
                                 "p1@60:invoice 2",
                                 "p2@20:customer Brisk",
                                 "p2@30:invoice 3",
                                 "p2@40:salt",
                                 "p2@50:invoices 3",
                             }));
}

TEST(SubreportRecords, FixedSubreportInAMasterBandWalksItsDataInsideItsRectangle) {
  TStatementData data;
  auto sub = test::NewPage();
  AddLabel(*AddBand(*sub, btTitle, 15), "payments of [name]");
  AddLabel(*AddBand(*sub, btMasterData, 15, "Payments"), "[RecordNo]: [amount]");
  AddLabel(*AddBand(*sub, btSummary, 15), "sum [SUM(amount)]");
  sub->SaveToFile(data.Dir.File("payments.json"));

  auto page = test::NewPage(1000);
  TReportBand* customer = AddBand(*page, btMasterData, 60, "Customers");
  AddLabel(*customer, "[RecordNo]. [name]");
  AddSubreport(*customer, "payments.json", false, 100, 0, 60);
  TReportEngine engine;
  data.Bind(engine);
  TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  // The subreport's bands fill its 60 points: Arden's third payment fills them, so
  // its total is left out.
  EXPECT_EQ(canvas.Placed(), (Strings{
                                 "p1@20:1. Arden",
                                 "p1@20:payments of Arden",
                                 "p1@35:1: 10",
                                 "p1@50:2: 20",
                                 "p1@65:3: 30",
                                 "p1@80:2. Brisk",
                                 "p1@80:payments of Brisk",
                                 "p1@95:sum 0",
                                 "p1@140:3. Coral",
                                 "p1@140:payments of Coral",
                                 "p1@155:1: 5",
                                 "p1@170:2: 7",
                                 "p1@185:sum 12",
                             }));
  ASSERT_NE(canvas.FindText("1: 5"), nullptr);
  EXPECT_EQ(canvas.FindText("1: 5")->R.Left, 20 + 100);
}

TEST(SubreportRecords, BandsWithoutDataPrintTheirSubreportOnce) {
  // A master band without a data source, or naming one that is not there, and a
  // detail band of such a master: the subreport is printed once, its data walked
  // from the first record.
  struct Case {
    TBandType Type;
    std::string Source;
  };
  const Case cases[] = {{btMasterData, ""}, {btMasterData, "Missing"}, {btPageBody, ""}};
  for (const Case& c : cases) {
    TStatementData data;
    auto sub = test::NewPage();
    AddLabel(*AddBand(*sub, btMasterData, 10, "Customers"), "[name]");
    sub->SaveToFile(data.Dir.File("names.json"));
    auto page = test::NewPage();
    TReportBand* band = AddBand(*page, c.Type, 20, c.Source);
    AddLabel(*band, "caption");
    AddSubreport(*band, "names.json", true, 0, 10);
    TReportEngine engine;
    data.Bind(engine);
    TRecordingCanvas canvas;
    TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
    EXPECT_EQ(canvas.Placed(), (Strings{"p1@20:caption", "p1@30:Arden", "p1@40:Brisk", "p1@50:Coral"}))
        << c.Source;
  }
}

TEST(SubreportRecords, PageHeadersAndFootersKeepTheirPlaceBesideAnIndentedSubreport) {
  test::TempDir dir;
  auto sub = test::NewPage();
  AddElement(*AddBand(*sub, btMasterData, 20, "Items"), retLabel, 0, 0, 60, 20)->Text = "[Name]";
  sub->SaveToFile(dir.File("items.json"));

  auto page = test::NewPage(120, 300);  // body from 30 to 90: three rows a page
  AddElement(*AddBand(*page, btPageHeader, 10), retLabel, 0, 0, 130, 10)->Text = "header [PageNo]";
  AddSubreport(*AddBand(*page, btPageBody, 10), "items.json", true, 200, 0);
  AddElement(*AddBand(*page, btPageFooter, 10), retLabel, 0, 0, 130, 10)->Text = "footer [PageNo]";
  TMemDataSet items;
  test::FillNames(items, {"a", "b", "c", "d", "e", "f", "g"});
  TReportEngine engine;
  engine.SetDataSource("Items", &items);
  engine.SetReportFile(dir.File("report.json"));
  TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  ASSERT_EQ(canvas.Pages, 3);
  int seen = 0;
  for (const auto& c : canvas.Calls) {
    if (c.Op != "DrawText") continue;
    const bool pageBand = c.Text.rfind("header", 0) == 0 || c.Text.rfind("footer", 0) == 0;
    EXPECT_EQ(c.R.Left, pageBand ? 20 : 220) << c.Text;
    EXPECT_LE(c.R.Right, 300 - 20) << c.Text;
    seen += pageBand;
  }
  EXPECT_EQ(seen, 6);
}

TEST(SubreportRecords, PageHeaderOfASummaryOnlyPageShowsTheLastRecord) {
  auto page = test::NewPage(120);  // body from 30 to 90
  AddLabel(*AddBand(*page, btPageHeader, 10), "header [Name]");
  AddLabel(*AddBand(*page, btMasterData, 20, "Names"), "[Name]");
  AddLabel(*AddBand(*page, btSummary, 20), "count [COUNT()]");
  AddLabel(*AddBand(*page, btPageFooter, 10), "footer [Name]");
  TMemDataSet names;
  test::FillNames(names, {"a", "b", "c"});
  TReportEngine engine;
  engine.SetDataSource("Names", &names);
  TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  EXPECT_EQ(canvas.Placed(), (Strings{
                                 "p1@20:header a",
                                 "p1@30:a",
                                 "p1@50:b",
                                 "p1@70:c",
                                 "p1@90:footer c",
                                 "p2@20:header c",
                                 "p2@30:count 3",
                                 "p2@90:footer c",
                             }));
}

}  // namespace
}  // namespace korvel
