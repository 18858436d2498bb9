// Reports over real data with holes in it: fields without a value, one field name in
// a master and its detail, and columns whose cells are not all numbers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingCanvas.h"
#include "WalkTestSupport.h"
#include "data/SqliteFixture.h"
#include "data/uCsvDataSet.h"
#include "data/uJsonDataSet.h"
#include "data/uSqliteDataSet.h"
#include "engine/uReportEngine.h"
#include "engine/uReportEngineRun.h"
#include "rtl/Exception.h"
#include "rtl/FormatSettings.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

using test::AddBand;
using test::AddElement;
using test::AddLabel;
using test::TRecordingCanvas;
using Strings = std::vector<std::string>;

constexpr TAlphaColor kInk = 0xFF000000;

// Dark rectangles drawn on a page: the bars and modules of codes.
size_t InkRects(const TRecordingCanvas& canvas, int page) {
  size_t n = 0;
  // Only FillRect calls on the given page whose colour equals kInk exactly are counted; fills of
  // any other colour are ignored.
  for (const test::TRecCall& c : canvas.Only("FillRect"))
    if (c.Page == page && c.Color == kInk) ++n;
  return n;
}

// The master band has a detail band, so each invoice starts its own page. Page 1 holds the invoice
// with every value, and pages 2 and 3 hold the ones without.
TEST(EmptyValues, FieldsWithoutAValuePrintEmptyAndDrawNoCode) {
  // Invoices from JSON (a null and missing members), their lines from SQLite (NULL
  // notes), the customer from CSV (an empty cell).
  test::TempDir dir;
  const std::string db = dir.File("shop.db");
  test::MakeSqliteDb(db, test::kShopScript);
  TJsonDataSet invoices;
  // Invoice 2 lacks the ean8 and qr members entirely, while invoice 3 has them as null; the checks
  // below expect both to print and draw the same way.
  invoices.LoadFromText(R"([
    {"id": 1, "number": "INV-1", "ref": "PO-77", "ean8": "9638507", "qr": "https://pay.example/1"},
    {"id": 2, "number": "INV-2", "ref": null},
    {"id": 3, "number": "INV-3", "ref": null, "ean8": null, "qr": null}])",
                        "invoices.json");
  invoices.Open();
  TSqliteDataSet lines;
  lines.DatabaseFile = db;
  // The :Inv.id parameter takes the id of the current row of the data set that MasterLookup
  // returns for "Inv", so the lines follow the invoice being printed.
  lines.SQL = "SELECT item, note FROM lines WHERE invoice_id = :Inv.id ORDER BY line_no";
  // Any name other than "Inv" gives nullptr. The lambda captures invoices by reference, which
  // outlives lines in this test.
  lines.MasterLookup = [&](const std::string& name) -> TDataSet* { return name == "Inv" ? &invoices : nullptr; };
  lines.Open();
  TCsvDataSet customer;
  // The phone cell is empty, so "[Cust.phone]" prints as nothing, giving "phone .".
  customer.LoadFromText("name,phone\nAnadolu,\n", "customer.csv");
  customer.Open();

  TReportEngine engine;
  engine.SetDataSource("Inv", &invoices);
  engine.SetDataSource("Lines", &lines);
  engine.SetDataSource("Cust", &customer);
  auto page = test::NewPage(400, 400);
  AddLabel(*AddBand(*page, btTitle, 20), "Customer [Cust.name], phone [Cust.phone].");
  TReportBand& master = *AddBand(*page, btMasterData, 60, "Inv");
  // Height 20 keeps the label above the barcode, which starts at 20 in the 60-point band.
  AddLabel(master, "[number] ref [ref] [nosuch]")->Height = 20;
  TReportElement* bar = AddElement(master, retBarcode, 0, 20, 120, 40);
  bar->Text = "EAN8:[ean8]";
  TReportElement* qr = AddElement(master, retQRCode, 250, 0, 60, 60);
  qr->Text = "[qr]";
  // The bare and the qualified name both read the line's note; a NULL note prints empty on both
  // sides of the bar, as in "Tea (|)".
  AddLabel(*AddBand(*page, btDetailData, 20, "Lines"), "[item] ([note]|[Lines.note])");

  TRecordingCanvas canvas;
  // In the page 1 texts below, the barcode caption "9638 5074" is the seven given digits plus the
  // EAN-8 check digit: 9·3+6+3·3+8+5·3+0+7·3 = 86, so the check digit is 4, printed as two groups
  // of four.
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);

  // A master band with details starts a page per invoice. A name that no data source
  // knows still prints as written.
  EXPECT_EQ(canvas.Texts(1), (Strings{"Customer Anadolu, phone .", "INV-1 ref PO-77 [nosuch]", "9638 5074",
                                      "Tea (|)", "Coffee (gift|gift)"}));
  // Invoice 2's null ref leaves two spaces between "ref" and "[nosuch]".
  EXPECT_EQ(canvas.Texts(2), (Strings{"INV-2 ref  [nosuch]", "Oil (|)", "Tea (|)", "Spice (|)"}));
  // Invoice 3 has no lines in the shop data, so only its master row prints.
  EXPECT_EQ(canvas.Texts(3), (Strings{"INV-3 ref  [nosuch]"}));
  // No barcode and no QR code for the invoices without those values.
  EXPECT_GT(InkRects(canvas, 1), 100u);
  EXPECT_EQ(InkRects(canvas, 2), 0u);
  EXPECT_EQ(InkRects(canvas, 3), 0u);
}

// Invoices with their stated amount and their lines with theirs, from SQLite.
class MasterDetailTotals : public ::testing::Test {
 protected:
  void SetUp() override {
    test::MakeSqliteDb(db, test::kShopScript);
    // Both data sets read the same database file that MakeSqliteDb has just created.
    invoices.DatabaseFile = lines.DatabaseFile = db;
    // Amounts: INV-1 lines 9 + 6.25, INV-2 lines 33 + 4.5 + 48, INV-3 none (NULL).
    invoices.SQL =
        "SELECT id, number, (SELECT SUM(quantity * unit_price) FROM lines WHERE invoice_id = invoices.id) AS amount "
        "FROM invoices ORDER BY id";
    // Each line's amount is quantity times unit price, the same product the invoice query sums. A
    // stated amount therefore equals its lines' total, except for INV-3, whose SUM over no rows is
    // NULL.
    lines.SQL = "SELECT item, quantity * unit_price AS amount FROM lines WHERE invoice_id = :Inv.id ORDER BY line_no";
    lines.MasterLookup = [this](const std::string& name) -> TDataSet* { return name == "Inv" ? &invoices : nullptr; };
    invoices.Open();
    lines.Open();
    engine.SetDataSource("Inv", &invoices);
    engine.SetDataSource("Lines", &lines);
  }

  // Members are built in declaration order, so dir exists before db is computed from it. The
  // engine comes last and is destroyed first, before the data sets it points to.
  test::TempDir dir;
  const std::string db = dir.File("shop.db");
  TSqliteDataSet invoices, lines;
  TReportEngine engine;
};

// A bare name means the innermost band's source: invoices in the master band, lines in the detail
// and summary. "Invoices so far" adds 15.25 + 85.5 = 100.75, while "running" goes 9, 15.25, then
// 15.25 + 33 = 48.25.
TEST_F(MasterDetailTotals, QualifiedNamesCountTheirSourceAndSharedNamesTheInnermost) {
  auto page = test::NewPage(400, 400);
  AddLabel(*AddBand(*page, btMasterData, 20, "Inv"), "[number] stated [amount], invoices so far [SUM(amount)]");
  AddLabel(*AddBand(*page, btDetailData, 20, "Lines"), "[item] [amount] running [SUM(amount)]");
  // This band has no source and follows each invoice's lines. COUNT(Inv.amount) reaches 3 at INV-3
  // although its amount is NULL and the sum stays 100.75.
  AddLabel(*AddBand(*page, btDetailData, 20),
           "lines [SUM(Lines.amount)] in [COUNT(Lines.amount)], invoices [SUM(Inv.amount)] in [COUNT(Inv.amount)]");
  AddLabel(*AddBand(*page, btSummary, 20),
           "Total [SUM(amount)] in [COUNT(amount)] lines, max [MAX(amount)]; stated [SUM(Inv.amount)] "
           "over [COUNT()] invoices");
  // Each invoice has its own page, so the footer after it shows the line total carried up to that
  // invoice.
  AddLabel(*AddBand(*page, btPageFooter, 20), "carried [SUM(amount)]");

  TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  EXPECT_EQ(canvas.Texts(), (Strings{
                                "INV-1 stated 15.25, invoices so far 15.25",
                                "Tea 9 running 9",
                                "Coffee 6.25 running 15.25",
                                "lines 15.25 in 2, invoices 15.25 in 1",
                                "carried 15.25",
                                "INV-2 stated 85.5, invoices so far 100.75",
                                "Oil 33 running 48.25",
                                "Tea 4.5 running 52.75",
                                "Spice 48 running 100.75",
                                "lines 100.75 in 5, invoices 100.75 in 2",
                                "carried 100.75",
                                "INV-3 stated , invoices so far 100.75",
                                "lines 100.75 in 5, invoices 100.75 in 3",
                                "Total 100.75 in 5 lines, max 48; stated 100.75 over 3 invoices",
                                "carried 100.75",
                            }));
}

// The condition's value changes at every invoice: false for 15.25, true for 85.5, and different
// again for INV-3's NULL. Each invoice therefore gets its own group, and INV-3's footer shows 0 /
// 0 lines.
TEST_F(MasterDetailTotals, GroupFootersReadTheDetailOfASharedName) {
  // Grouped by whether the invoice is above 50: the footer's bare name means the
  // lines, also for the last group, whose invoice has none; the qualified name means
  // the invoices.
  auto page = test::NewPage(400, 800);
  // No data source; "amount > 50" is the group condition.
  AddLabel(*AddBand(*page, btGroupHeader, 20, "", "amount > 50"), "group");
  AddLabel(*AddBand(*page, btMasterData, 20, "Inv"), "[number]");
  AddLabel(*AddBand(*page, btDetailData, 20, "Lines"), "[item]");
  AddLabel(*AddBand(*page, btGroupFooter, 20), "lines [SUM(amount)] / [COUNT(amount)], stated [SUM(Inv.amount)]");

  TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  EXPECT_EQ(canvas.Texts(), (Strings{"group", "INV-1", "Tea", "Coffee", "lines 15.25 / 2, stated 15.25", "group",
                                     "INV-2", "Oil", "Tea", "Spice", "lines 85.5 / 3, stated 85.5", "group", "INV-3",
                                     "lines 0 / 0, stated 0"}));
}

// A listing of one data source "Lines" with a summary of its amount column; the
// warnings the run told.
struct TColumnRun {
  // The last text drawn, which is the summary band's line.
  std::string Summary;
  // Every message passed to OnWarning, in order.
  Strings Warnings;
};

TColumnRun RunSummary(TDataSet& data) {
  TReportEngine engine;
  engine.SetDataSource("Lines", &data);
  TColumnRun run;
  // The handler writes into run by reference. That is sound here because run lives until it is
  // returned after the run has finished.
  engine.SetOnWarning([&](const std::string& message) { run.Warnings.push_back(message); });
  auto page = test::NewPage(400, 800);
  AddLabel(*AddBand(*page, btMasterData, 20, "Lines"), "[amount]");
  AddLabel(*AddBand(*page, btSummary, 20),
           "sum [SUM(amount)] avg [AVG(amount)] min [MIN(amount)] max [MAX(amount)] n [COUNT(amount)]");
  TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  run.Summary = canvas.Texts().back();
  return run;
}

// Bad cells are left out of SUM/AVG/MIN/MAX, while COUNT counts every row. In the first case the
// sum is 10.5 + 1234.5 + 3 = 1248, the average 1248 / 3 = 416, and n is 5. Empty, null and missing
// cells are skipped with no warning; rows are numbered from 1.
TEST(ColumnTotals, CellsThatAreNoNumbersAreLeftOutAndWarnedOnce) {
  struct Case {
    const char* Name;
    bool Json;
    const char* Data;
    bool Turkish;
    const char* Summary;
    const char* Warning;
  };
  const Case cases[] = {
      {"csv with n/a, thousands and an empty cell", false,
       "item,amount\nTea,10.5\nCoffee,n/a\nOil,\"1,234.50\"\nSalt,\nSpice,3\n", false,
       "sum 1248 avg 416 min 3 max 1234.5 n 5", "row 2 holds \"n/a\""},
      {"json with a number as text, null, a missing member and a word", true,
       R"([{"amount": 5}, {"amount": "7"}, {"amount": null}, {}, {"amount": "x"}, {"amount": 2.5}])", false,
       "sum 14.5 avg 4.83333333333333 min 2.5 max 7 n 6", "row 5 holds \"x\""},
      {"csv written with Turkish separators", false, "amount\n\"1.234,50\"\n\"2,5\"\nabc\n\" \"\n", true,
       "sum 1237 avg 618,5 min 2,5 max 1234,5 n 4", "row 3 holds \"abc\""},
      {"numbers only", false, "amount\n1\n2\n", false, "sum 3 avg 1.5 min 1 max 2 n 2", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The settings stay in force for the whole case, so the Turkish case reads "1.234,50" as
    // 1234.5 and prints the average 1237 / 2 as 618,5.
    const TFormatSettingsScope settings(c.Turkish ? TFormatSettings::Turkish() : TFormatSettings::Invariant());
    TColumnRun run;
    if (c.Json) {
      TJsonDataSet data;
      data.LoadFromText(c.Data, "lines.json");
      data.Open();
      // RunSummary only borrows the data set, so the result is copied out before data goes out of
      // scope.
      run = RunSummary(data);
    } else {
      TCsvDataSet data;
      data.LoadFromText(c.Data, "lines.csv");
      data.Open();
      run = RunSummary(data);
    }
    EXPECT_EQ(run.Summary, c.Summary);
    if (c.Warning)
      EXPECT_EQ(run.Warnings, Strings{std::string("data source \"Lines\", field \"amount\": ") + c.Warning +
                                      ", which is not a number; SUM/AVG/MIN/MAX leave it out"});
    else
      EXPECT_EQ(run.Warnings, Strings{});
  }
}

// An exception thrown by the warning handler leaves RunTwoPasses unchanged; ADD_FAILURE catches a
// run that returns normally instead.
TEST(ColumnTotals, AWarningHandlerThatRaisesStopsTheRun) {
  TCsvDataSet data;
  data.LoadFromText("amount\n1\nn/a\n", "lines.csv");
  data.Open();
  TReportEngine engine;
  engine.SetDataSource("Lines", &data);
  engine.SetOnWarning([](const std::string& message) { throw Exception("refused: " + message); });
  auto page = test::NewPage(400, 800);
  AddLabel(*AddBand(*page, btMasterData, 20, "Lines"), "[amount]");
  AddLabel(*AddBand(*page, btSummary, 20), "[SUM(amount)]");
  TRecordingCanvas canvas;
  try {
    TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
    ADD_FAILURE() << "the run went on";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "refused: data source \"Lines\", field \"amount\": row 2 holds \"n/a\", which is not a number; "
              "SUM/AVG/MIN/MAX leave it out");
  }
}

}  // namespace
}  // namespace korvel

namespace korvel {
namespace {

// A data set bound but never opened gives an empty report: the run says so through
// OnWarning, once, and a handler that raises turns it into the run's error.
TEST(UnopenedDataSource, IsWarnedOnceAndCanBeMadeAnError) {
  // Loaded but not opened; it is bound both by name and as the default source below.
  TCsvDataSet lines;
  lines.LoadFromText("amount\n1\n", "lines.csv");
  TCsvDataSet open;
  open.LoadFromText("amount\n2\n", "open.csv");
  open.Open();
  TReportEngine engine;
  engine.SetDataSource("Lines", &lines);
  engine.SetDataSource("Open", &open);
  // Binding the same unopened set as the default source adds a second warning, which comes before
  // the named one.
  engine.SetDataSource(&lines);
  Strings warnings;
  engine.SetOnWarning([&](const std::string& message) { warnings.push_back(message); });
  auto page = test::NewPage(400, 800);
  AddLabel(*AddBand(*page, btMasterData, 20, "Lines"), "[amount]");
  TRecordingCanvas canvas;
  // "Open" is opened and unused, and it draws no warning.
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  EXPECT_EQ(warnings, (Strings{
                          "the default data source is bound but not open: it gives no records (open it before the run)",
                          "data source \"Lines\" is bound but not open: it gives no records (open it before the run)",
                      }));

  engine.SetOnWarning([](const std::string& message) { throw Exception("refused: " + message); });
  // With a raising handler, the first warning aborts the run.
  EXPECT_THROW(TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas), Exception);
  // Once lines is open, neither warning arises, so the raising handler stays silent.
  lines.Open();
  // A fresh canvas keeps texts from the earlier runs out of the check.
  TRecordingCanvas after;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, after);
  EXPECT_EQ(after.Texts(), Strings{"1"});
}

}  // namespace
}  // namespace korvel
