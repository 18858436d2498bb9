// Bursting: master walks limited to some records, the parts of a burst, and the file
// names made from their values.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RecordingCanvas.h"
#include "WalkTestSupport.h"
#include "data/uMemDataSet.h"
#include "engine/uReportBurst.h"
#include "engine/uReportEngine.h"
#include "engine/uReportEngineRun.h"

namespace korvel {
namespace {

using test::TRecordingCanvas;
using Strings = std::vector<std::string>;

using Runs = std::vector<TRecordRun>;

// Texts of every page that begin with Prefix, one entry per page, joined with " | ".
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

// Counts the values read from each record, to see how often a record is visited.
class TCountingDataSet : public TMemDataSet {
 public:
  mutable int64_t Reads = 0;

 protected:
  Variant InternalGetValue(int64_t row, int fieldNo) const override {
    ++Reads;
    return TMemDataSet::InternalGetValue(row, fieldNo);
  }
};

TEST(Burst, EachInvoiceIsARunOfItsOwnWithItsDetailsAndPageNumbers) {
  TMemDataSet invoices;
  test::TDetailOf lines(invoices, "InvoiceNo");
  test::FillInvoices(invoices, lines);
  TReportEngine engine;
  engine.SetDataSource("Invoices", &invoices);
  engine.SetDataSource("Lines", &lines);
  auto page = test::LoadFixture("invoices.json");

  TReportBurst burst(engine, *page, "InvoiceNo");
  EXPECT_EQ(burst.DataSourceName(), "Invoices");
  ASSERT_EQ(burst.Parts().size(), 3u);
  EXPECT_EQ(burst.Parts()[1].Value, "1002");
  EXPECT_EQ(burst.Parts()[1].Runs, (Runs{{2, 2}}));

  // 1002 alone: its ten lines over two pages numbered within the run, its own total,
  // and the page headers name it from the first page on.
  engine.SetMasterRecords(&invoices, burst.Parts()[1].Runs);
  TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  EXPECT_EQ(PerPage(canvas, "Invoice "), (Strings{"Invoice 1002", "Invoice 1002"}));
  EXPECT_EQ(PerPage(canvas, "Page "), (Strings{"Page 1 of 2", "Page 2 of 2"}));
  EXPECT_EQ(PerPage(canvas, "Total due"), (Strings{"", "Total due 140"}));
  EXPECT_EQ(PerPage(canvas, "Tea glass set 1 "), (Strings{"Tea glass set 1 / 1 / 14", ""}));
  for (const std::string& t : canvas.Texts()) {
    EXPECT_EQ(t.find("1001"), std::string::npos) << t;
    EXPECT_EQ(t.find("Black tea"), std::string::npos) << t;
    EXPECT_EQ(t.find("Sumac"), std::string::npos) << t;
  }

  // Without the limit, the report is whole again.
  engine.SetMasterRecords(nullptr, {});
  TRecordingCanvas all;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, all);
  EXPECT_EQ(PerPage(all, "Page ").back(), "Page 4 of 4");
}

TEST(Burst, RecordsOfOneValueApartFromEachOtherGoIntoOnePart) {
  // North's records are 1, 3 and 4: its part jumps over South's record 2. The footer
  // of the city that ends at the jump shows the record visited before (Arden), not
  // the record before it in the data (South's Coral); totals and the record count
  // cover North alone.
  TMemDataSet sales;
  sales.AddField("Region", ftString, 20);
  sales.AddField("City", ftString, 20);
  sales.AddField("Item", ftString, 20);
  sales.AddField("Amount", ftInteger);
  sales.AppendRecord({"North", "Arden", "i1", 10});
  sales.AppendRecord({"South", "Coral", "i2", 7});
  sales.AppendRecord({"North", "Brisk", "i3", 5});
  sales.AppendRecord({"North", "Brisk", "i4", 1});
  sales.AppendRecord({"South", "Coral", "i5", 3});
  sales.Open();
  TReportEngine engine;
  engine.SetDataSource("Sales", &sales);
  auto page = test::LoadFixture("grouped.json");

  TReportBurst burst(engine, *page, "Sales.Region");
  ASSERT_EQ(burst.Parts().size(), 2u);
  EXPECT_EQ(burst.Parts()[0].Value, "North");
  EXPECT_EQ(burst.Parts()[0].Runs, (Runs{{1, 1}, {3, 4}}));
  EXPECT_EQ(burst.Parts()[0].RecordCount(), 3);
  EXPECT_EQ(burst.Parts()[1].Runs, (Runs{{2, 2}, {5, 5}}));

  engine.SetMasterRecords(&sales, burst.Parts()[0].Runs);
  TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  EXPECT_EQ(canvas.Placed(), (Strings{
                                 "p1@20:Sales by region",
                                 "p1@40:Region North",
                                 "p1@60:City Arden",
                                 "p1@80:i1 10",
                                 "p1@100:Subtotal Arden: 10",
                                 "p1@120:City Brisk",
                                 "p1@140:i3 5",
                                 "p1@160:i4 1",
                                 "p1@180:Subtotal Brisk: 6",
                                 "p1@200:Total North: 16",
                                 "p1@220:Grand total 16 in 3 sales",
                                 "p1@260:Page 1 of 1",
                             }));
  // The walk leaves the data set on the last record it visited.
  EXPECT_EQ(sales.RecNo(), 4);
}

TEST(Burst, EveryRecordIsVisitedByItsOwnPartOnly) {
  // 200 invoices, one part each: rendering all parts reads each record a bounded
  // number of times, never the whole data set once per part.
  TCountingDataSet invoices;
  test::TDetailOf lines(invoices, "InvoiceNo");
  invoices.AddField("InvoiceNo", ftInteger);
  invoices.AddField("Customer", ftString, 40);
  invoices.AddField("City", ftString, 40);
  invoices.AddField("Total", ftFloat);
  for (int i = 0; i < 200; ++i) invoices.AppendRecord({1000 + i, "C", "X", 1.0});
  invoices.Open();
  lines.AddField("InvoiceNo", ftInteger);
  lines.AddField("Item", ftString, 40);
  lines.Open();
  TReportEngine engine;
  engine.SetDataSource("Invoices", &invoices);
  engine.SetDataSource("Lines", &lines);
  auto page = test::LoadFixture("invoices.json");
  TReportBurst burst(engine, *page, "InvoiceNo");
  ASSERT_EQ(burst.Parts().size(), 200u);

  invoices.Reads = 0;
  TRecordingCanvas canvas;
  for (const TBurstPart& part : burst.Parts()) {
    engine.SetMasterRecords(&invoices, part.Runs);
    TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  }
  EXPECT_EQ(canvas.Pages, 200);
  // One record's run reads a dozen or two values (two passes: its fields, the detail
  // key, the page headers); a scan of all records per part would read over 200 * 200.
  EXPECT_LT(invoices.Reads, 200 * 50) << invoices.Reads;
}

TEST(Burst, FieldsThatCannotBeBurstAreNamedInTheError) {
  TMemDataSet invoices;
  test::TDetailOf lines(invoices, "InvoiceNo");
  test::FillInvoices(invoices, lines);
  TMemDataSet closed;
  closed.AddField("Id", ftInteger);
  auto page = test::LoadFixture("invoices.json");
  auto noMaster = test::NewPage();
  test::AddBand(*noMaster, btSummary, 20);

  struct Case {
    TReportPage* Page;
    bool BindInvoices;
    bool BindClosed;
    std::string Field;
    std::string Message;
  } cases[] = {
      {page.get(), true, false, "Number", "data source \"Invoices\" (data set) has no field \"Number\""},
      {page.get(), true, false, "Invoices.", "has no field \"\""},
      {page.get(), false, false, "InvoiceNo", "data source \"Invoices\" of the MasterData band of the report is not bound"},
      {page.get(), true, false, "Lines.Item", "no MasterData band of the report reads data source \"Lines\""},
      {noMaster.get(), true, false, "InvoiceNo", "the report has no MasterData band"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Field);
    TReportEngine engine;
    if (c.BindInvoices) engine.SetDataSource("Invoices", &invoices);
    engine.SetDataSource("Lines", &lines);
    try {
      TReportBurst burst(engine, *c.Page, c.Field);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find("Burst field \"" + c.Field + "\": "), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
    }
  }
  TReportEngine engine;
  engine.SetDataSource("Invoices", &closed);
  EXPECT_THROW(TReportBurst(engine, *page, "Id"), Exception);
}

TEST(Burst, MasterRecordLimitIsCheckedAndForgottenWithItsDataSet) {
  TReportEngine engine;
  auto names = std::make_unique<TMemDataSet>();
  test::FillNames(*names, {"a", "b"});
  EXPECT_THROW(engine.SetMasterRecords(names.get(), {{0, 1}}), Exception);
  EXPECT_THROW(engine.SetMasterRecords(names.get(), {{2, 1}}), Exception);
  EXPECT_EQ(engine.MasterRecordsDataSet(), nullptr);

  // A run past the end of the data raises, naming the data set.
  auto page = test::NewPage();
  test::AddLabel(*test::AddBand(*page, btMasterData, 20, "Names"), "[Name]");
  names->SetName("NamesSet");
  engine.SetDataSource("Names", names.get());
  engine.SetMasterRecords(names.get(), {{2, 3}});
  TRecordingCanvas canvas;
  try {
    TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("NamesSet: record 3 not found"), std::string::npos) << e.what();
  }

  names.reset();
  EXPECT_EQ(engine.MasterRecordsDataSet(), nullptr);
}

TEST(BurstFileName, ValuesBecomeSafeNamesInsideTheFolder) {
  const std::string longAscii(300, 'a');
  std::string longTwoByte = "a";
  for (int i = 0; i < 200; ++i) longTwoByte += "\xC3\xA9";  // é
  const struct {
    std::string Value;
    std::string Name;
  } cases[] = {
      {"INV-2026-0101", "INV-2026-0101"},
      {"Caf\xC3\xA9 Cr\xC3\xA8me", "Caf\xC3\xA9 Cr\xC3\xA8me"},
      {"", "_"},
      {".", "_"},
      {"..", "__"},
      {"...", "_._"},
      {"a.", "a_"},
      {"../x", "_._x"},
      {"../../etc/passwd", "_._.__etc_passwd"},
      {"a/b", "a_b"},
      {"a\\b", "a_b"},
      {"/abs", "_abs"},
      {"a..b", "a._b"},
      {"-rf", "_rf"},
      {".hidden", "_hidden"},
      {std::string("a\0b", 3), "a_b"},
      {"a\nb\tc\x7F", "a_b_c_"},
      {"C:*?\"<>|", "C_______"},
      {"\xFF\xFE", "__"},
      {"\xC3", "_"},
      {"\xE2\x80\xAE" "fdp.exe", "_fdp.exe"},  // right-to-left override
      {"\xC2\x85x", "_x"},                     // C1 next line
      {longAscii, std::string(120, 'a')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    EXPECT_EQ(TReportBurst::SafeFileName(c.Value), c.Name);
  }
  // Cut at a character boundary: "a" and 59 two-byte characters.
  const std::string cut = TReportBurst::SafeFileName(longTwoByte);
  EXPECT_EQ(cut.size(), 119u);
  EXPECT_EQ(cut, longTwoByte.substr(0, 119));
}

TEST(BurstFileName, NamesMetAgainGetASuffix) {
  TBurstFileNames names;
  const std::string longA(200, 'a');
  EXPECT_EQ(names.Add("a/b"), "a_b");
  EXPECT_EQ(names.Add("a_b"), "a_b-2");
  EXPECT_EQ(names.Add("A_B"), "A_B-3");  // apart on file systems that ignore case
  EXPECT_EQ(names.Add("a_b-2"), "a_b-2-2");
  EXPECT_EQ(names.Add("a\nb"), "a_b-4");
  EXPECT_EQ(names.Add(longA), std::string(120, 'a'));
  EXPECT_EQ(names.Add(longA + "b"), std::string(120, 'a') + "-2");
  EXPECT_EQ(names.Add(""), "_");
  EXPECT_EQ(names.Add("/"), "_-2");
}

}  // namespace
}  // namespace korvel
