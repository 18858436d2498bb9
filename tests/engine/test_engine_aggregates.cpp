/*
 * Exercises the engine's running totals. InitAggregates(n) sets up the report totals plus n group
 * levels, and AccumulateRecord adds the current record of an active data set to all of them.
 * ResetGroupAggregate clears one level when a group ends. The scope set through TReportEngineRun
 * decides which totals EvalAggregate and text resolution read. Function names match ignoring case,
 * field names match exactly first and then ignoring case, and an unknown function or field yields
 * an integer zero.
 */
#include <gtest/gtest.h>

#include "data/SqliteFixture.h"
#include "data/uCsvDataSet.h"
#include "data/uMemDataSet.h"
#include "data/uSqliteDataSet.h"
#include "engine/uReportEngine.h"
#include "engine/uReportEngineRun.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

double Num(const Variant& v) { return v.AsDouble(); }

// Three records with nulls. COUNT counts every record whatever the field holds, while SUM, AVG and
// MAX skip nulls, so AVG(Amount) is (5 - 2.5) / 2 = 1.25, not a division by 3. Numeric results
// come back as floats. A column of only nulls averages to 0.0, and a string column gives integer
// zero for MIN.
TEST(EngineAggregates, CountsEveryRecordSumsOnlyNumericNonNullValues) {
  TMemDataSet ds;
  ds.AddField("Name", ftString);
  ds.AddField("Amount", ftFloat);
  ds.AddField("Blank", ftInteger);
  ds.AddField("Small", ftShortint);  // every numeric kind sums
  ds.AppendRecord({"a", 5.0, Variant::Null(), 1});
  ds.AppendRecord({"b", -2.5, Variant::Null(), 2});
  ds.AppendRecord({"c", Variant::Null(), Variant::Null(), 3});
  ds.Open();
  TReportEngine engine;
  // No group levels, so EvalAggregate reads the report totals.
  engine.InitAggregates(0);
  for (ds.First(); !ds.Eof(); ds.Next()) engine.AccumulateRecord(&ds);

  struct Case {
    const char* Func;
    const char* Field;
    Variant Expected;
  };
  const Case cases[] = {
      {"COUNT", "", int64_t{3}},     {"count", "Amount", int64_t{3}}, {"COUNT", "Nope", int64_t{0}},
      {"SUM", "Amount", 2.5},        {"AVG", "Amount", 2.5 / 2},  // the null is left out      {"MIN", "Amount", -2.5},
      {"Max", "Amount", 5.0},        {"AVG", "Blank", 0.0},    {"COUNT", "Blank", int64_t{3}},
      {"MIN", "Name", int32_t{0}},   {"COUNT", "Name", int64_t{3}},   {"SUM", "Small", 6.0},
      {"SUM", "Missing", int32_t{0}}, {"MEDIAN", "Amount", int32_t{0}}, {"SUM", "amount", 2.5},
      {"max", "AMOUNT", 5.0},        {"COUNT", "name", int64_t{3}},
  };
  for (const Case& c : cases) {
    Variant v = engine.EvalAggregate(c.Func, c.Field);
    // Floats are compared with a tolerance and must stay floats. Integer results must match both
    // value and type.
    if (c.Expected.IsFloat()) {
      EXPECT_TRUE(v.IsFloat()) << c.Func << "(" << c.Field << ")";
      EXPECT_DOUBLE_EQ(Num(v), Num(c.Expected)) << c.Func << "(" << c.Field << ")";
    } else {
      EXPECT_EQ(v, c.Expected) << c.Func << "(" << c.Field << ")";
    }
  }
  // Inactive and missing data sets add nothing.
  ds.Close();
  engine.AccumulateRecord(&ds);
  engine.AccumulateRecord(nullptr);
  // Still 3: neither the closed data set nor the null pointer added a record.
  EXPECT_EQ(engine.EvalAggregate("COUNT", ""), Variant(int64_t{3}));
}

TEST(EngineAggregates, ScopesChooseTheTotals) {
  TMemDataSet ds;
  ds.AddField("V", ftInteger);
  ds.AppendRecord({1});
  ds.AppendRecord({10});
  ds.Open();
  TReportEngine engine;
  // Two group levels: 0 is the outer level and 1 the inner.
  engine.InitAggregates(2);
  engine.AccumulateRecord(&ds);  // 1 everywhere
  engine.ResetGroupAggregate(1);
  ds.Next();
  engine.AccumulateRecord(&ds);  // 10 everywhere; level 1 now holds 10 only

  // Level 0 and the report saw 1 + 10 = 11. Level 1 was reset between the two records and holds
  // 10.
  EXPECT_EQ(engine.EvalAggregate("SUM", "V"), Variant(10.0));  // outside footers: innermost group
  TReportEngineRun::Of(engine).SetAggScope(asGroup, 0);
  EXPECT_EQ(engine.EvalAggregate("SUM", "V"), Variant(11.0));
  TReportEngineRun::Of(engine).SetAggScope(asGroup, 1);
  EXPECT_EQ(engine.EvalAggregate("SUM", "V"), Variant(10.0));
  TReportEngineRun::Of(engine).SetAggScope(asGroup, 2);  // no such level
  // Asking for level 2 when there are two levels gives integer zero rather than an error.
  EXPECT_EQ(engine.EvalAggregate("SUM", "V"), Variant(int32_t{0}));
  TReportEngineRun::Of(engine).SetAggScope(asAll);
  EXPECT_EQ(engine.EvalAggregate("SUM", "V"), Variant(11.0));
  engine.ResetGroupAggregate(-1);  // out of range: nothing happens
  engine.ResetGroupAggregate(5);

  // ResetAggregates empties every total but keeps the number of group levels.
  engine.ResetAggregates();
  EXPECT_EQ(TReportEngineRun::Of(engine).AggGroupCount(), 2);
  EXPECT_EQ(engine.EvalAggregate("COUNT", ""), Variant(int64_t{0}));

  // Without groups, every band reads the report totals.
  engine.InitAggregates(0);
  // InitAggregates also puts the scope back to asNone.
  EXPECT_EQ(TReportEngineRun::Of(engine).AggScope(), asNone);
  engine.AccumulateRecord(&ds);
  // The data set is still on its second record, so the only value added is 10.
  EXPECT_EQ(engine.EvalAggregate("MAX", "V"), Variant(10.0));
}

TEST(EngineAggregates, CountWithoutFieldReadsTheFirstFieldAccumulated) {
  // Master and detail records go into the same totals; COUNT() reads the entry made
  // first, the master's first field, whatever order a hash would give.
  TMemDataSet master, detail;
  master.AddField("Id", ftInteger);
  detail.AddField("Line", ftInteger);
  master.AppendRecord({1});
  for (int i = 0; i < 4; ++i) detail.AppendRecord({i});
  master.Open();
  detail.Open();
  TReportEngine engine;
  engine.InitAggregates(0);
  engine.AccumulateRecord(&master);
  for (detail.First(); !detail.Eof(); detail.Next()) engine.AccumulateRecord(&detail);
  // One, not five: COUNT() counts the master's Id entry, which saw a single record.
  EXPECT_EQ(engine.EvalAggregate("COUNT", ""), Variant(int64_t{1}));
  // Naming the detail field counts its four records.
  EXPECT_EQ(engine.EvalAggregate("COUNT", "Line"), Variant(int64_t{4}));
}

TEST(EngineAggregates, FieldNamesMatchExactlyFirstThenIgnoringCase) {
  // Master and detail fields that differ only in case keep their own totals: the
  // name as written wins, and another spelling finds the field accumulated first.
  TMemDataSet master, detail;
  master.AddField("Total", ftInteger);
  detail.AddField("total", ftInteger);
  master.AppendRecord({100});
  detail.AppendRecord({1});
  detail.AppendRecord({2});
  master.Open();
  detail.Open();
  TReportEngine engine;
  engine.InitAggregates(0);
  engine.AccumulateRecord(&master);
  for (detail.First(); !detail.Eof(); detail.Next()) engine.AccumulateRecord(&detail);
  EXPECT_EQ(engine.EvalAggregate("SUM", "Total"), Variant(100.0));
  EXPECT_EQ(engine.EvalAggregate("SUM", "total"), Variant(3.0));
  // There is no exact TOTAL, so the case-insensitive match takes the master's Total, which was
  // accumulated first.
  EXPECT_EQ(engine.EvalAggregate("SUM", "TOTAL"), Variant(100.0));
  EXPECT_EQ(engine.EvalAggregate("COUNT", "tOTAL"), Variant(int64_t{1}));
  // A longer name is no match, even ignoring case.
  EXPECT_EQ(engine.EvalAggregate("SUM", "Totals"), Variant(int32_t{0}));
}

// Walks a master data set grouped by one condition the way the band walk drives the
// totals, and writes what group footers and the summary show.
std::vector<std::string> GroupWalk(TReportEngine& engine, TDataSet& ds, const std::string& condition,
                                   const std::string& footerText, const std::string& summaryText) {
  // A group change is found one record late, yet the footer must show the finished group. So the
  // walk steps back to that group's last record, resolves the footer in group scope and clears
  // level 0. It then returns through the bookmark before the new record is added.
  std::vector<std::string> out;
  TReportElement footer, summary;
  footer.Text = footerText;
  summary.Text = summaryText;
  engine.InitAggregates(1);
  std::string groupValue;
  bool first = true;
  for (ds.First(); !ds.Eof(); ds.Next()) {
    std::string value = engine.EvalGroupValue(condition, &ds);
    if (!first && value != groupValue) {
      TBookmark bm = ds.GetBookmark();
      ds.DisableControls();
      ds.Prior();
      TReportEngineRun::Of(engine).SetCurrentDS(&ds);
      TReportEngineRun::Of(engine).SetAggScope(asGroup, 0);
      out.push_back(engine.ResolveText(footer));
      TReportEngineRun::Of(engine).SetAggScope(asNone);
      engine.ResetGroupAggregate(0);
      ds.GotoBookmark(bm);
      ds.EnableControls();
    }
    groupValue = value;
    first = false;
    // The record is accumulated after the check, so a reset never drops the first record of the
    // new group.
    engine.AccumulateRecord(&ds);
  }
  // The last group has no following change, so Last() moves to its final record for the footer. An
  // empty data set gets no footer, only the summary.
  if (!first) {
    ds.Last();
    TReportEngineRun::Of(engine).SetAggScope(asGroup, 0);
    out.push_back(engine.ResolveText(footer));
  }
  TReportEngineRun::Of(engine).SetAggScope(asAll);
  out.push_back(engine.ResolveText(summary));
  TReportEngineRun::Of(engine).SetAggScope(asNone);
  return out;
}

TEST(EngineAggregates, GroupAndReportTotalsOverCsv) {
  TCsvDataSet ds;
  ds.FileName = "sales.csv";
  ds.Open();
  TReportEngine engine;
  // COUNT() counts every record of a group, but AVG only the numeric ones. North shows n=2, yet
  // sum, avg, min and max are all 3.25, so just one of its records held a number.
  auto shown = GroupWalk(engine, ds, "region",
                         "[region]: n=[COUNT()] sum=[SUM(amount)] avg=[AVG(amount)] min=[MIN(amount)] "
                         "max=[MAX(Amount)] qty=[SUM(QTY)]",
                         "all: n=[COUNT(customer)] sum=[SUM(amount)] min=[MIN(amount)] max=[MAX(amount)]");
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "East: n=3 sum=14 avg=4.66666666666667 min=-1 max=10.5 qty=3",
                       "West: n=1 sum=20 avg=20 min=20 max=20 qty=5",
                       "North: n=2 sum=3.25 avg=3.25 min=3.25 max=3.25 qty=4",
                       "all: n=6 sum=37.25 min=-1 max=20",
                   }));
}

// Master and detail records go into the same totals, and each total covers only the records that
// have its field: COUNT(amount) counts lines, COUNT(id) counts invoices. West has an invoice but
// no lines, so it shows zero for lines, sum and max.
TEST(EngineAggregates, GroupAndReportTotalsOverSqliteMasterDetail) {
  test::TempDir dir;
  const std::string db = dir.File("shop.db");
  test::MakeSqliteDb(db, test::kShopScript);
  TSqliteDataSet invoices, lines;
  invoices.DatabaseFile = lines.DatabaseFile = db;
  invoices.SQL = "SELECT id, region, customer FROM invoices ORDER BY region, id";
  // The :Inv.id parameter is resolved through MasterLookup, which maps the name Inv to the
  // invoices data set.
  lines.SQL = "SELECT quantity * unit_price AS amount, quantity FROM lines WHERE invoice_id = :Inv.id";
  lines.MasterLookup = [&](const std::string& name) -> TDataSet* { return name == "Inv" ? &invoices : nullptr; };
  invoices.Open();
  lines.Open();

  TReportEngine engine;
  engine.SetDataSource("Inv", &invoices);
  engine.SetDataSource("Lines", &lines);
  // Group by region; master and detail records both count, as in a report with a
  // detail band.
  engine.InitAggregates(1);
  std::vector<std::string> footers;
  TReportElement footer;
  footer.Text = "[Inv.region] lines=[COUNT(amount)] sum=[SUM(amount)] max=[MAX(amount)] invoices=[COUNT(id)]";
  std::string current;
  bool first = true;
  for (invoices.First(); !invoices.Eof(); invoices.Next()) {
    std::string region = engine.EvalGroupValue("region", &invoices);
    if (!first && region != current) {
      TBookmark bm = invoices.GetBookmark();
      invoices.Prior();
      TReportEngineRun::Of(engine).SetAggScope(asGroup, 0);
      footers.push_back(engine.ResolveText(footer));
      TReportEngineRun::Of(engine).SetAggScope(asNone);
      engine.ResetGroupAggregate(0);
      invoices.GotoBookmark(bm);
    }
    current = region;
    first = false;
    engine.AccumulateRecord(&invoices);
    // Lines are added after their invoice, so the invoice's id is accumulated first and COUNT() in
    // the summary counts invoices (3).
    for (lines.First(); !lines.Eof(); lines.Next()) engine.AccumulateRecord(&lines);
  }
  invoices.Last();
  TReportEngineRun::Of(engine).SetAggScope(asGroup, 0);
  footers.push_back(engine.ResolveText(footer));
  TReportEngineRun::Of(engine).SetAggScope(asAll);
  // ResolveCellText takes raw text. In report scope, AVG(quantity) = 2.2 over five lines means the
  // quantities total 11.
  footers.push_back(engine.ResolveCellText("total lines=[COUNT(amount)] sum=[SUM(amount)] min=[MIN(amount)] "
                                           "avg=[AVG(quantity)] invoices=[COUNT()]"));
  EXPECT_EQ(footers, (std::vector<std::string>{
                         "East lines=5 sum=100.75 max=48 invoices=2",
                         "West lines=0 sum=0 max=0 invoices=1",
                         "total lines=5 sum=100.75 min=4.5 avg=2.2 invoices=3",
                     }));
}

}  // namespace
}  // namespace korvel
