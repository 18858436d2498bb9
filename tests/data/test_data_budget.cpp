// The data loaders under a run budget: the deadline is checked while a file is read
// and while a query runs (also inside one long step), and the rows held count against
// the memory limit and are given back when the data set lets them go.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SqliteFixture.h"
#include "data/uCsvDataSet.h"
#include "data/uDataSourceFactory.h"
#include "data/uMemDataSet.h"
#include "rtl/RunBudget.h"
#include "support/TestSupport.h"

namespace korvel::test {
namespace {

// The message of the EBudgetExceeded that F raises, or what else happened.
template <typename F>
std::string Exceeded(F&& f) {
  try {
    f();
  } catch (const EBudgetExceeded& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("other error: ") + e.what();
  }
  return "no error";
}

// A clock that advances one second each time it is looked at.
struct TLookingClock {
  double Looks = 0;
  TBudgetClock Clock() {
    return [this] { return Looks++; };
  }
};

TEST(DataBudget, DeadlineWhileLoadingEachKindOfSource) {
  TempDir dir;
  std::string csv = "id,name\n", json = "[";
  for (int i = 0; i < 2000; ++i) {
    csv += std::to_string(i) + ",name " + std::to_string(i) + "\n";
    json += std::string(i ? "," : "") + "{\"id\": " + std::to_string(i) + ", \"name\": \"n\"}";
  }
  WriteFile(dir.File("rows.csv"), csv);
  WriteFile(dir.File("rows.json"), json + "]");
  MakeSqliteDb(dir.File("rows.db"),
               "CREATE TABLE t (id INTEGER);"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
               "INSERT INTO t SELECT i FROM n;");
  const struct {
    std::string Source, Message;
  } cases[] = {
      {dir.File("rows.csv"), "time limit of 500 s reached while reading data file \"" + dir.File("rows.csv") + "\""},
      {dir.File("rows.json"), "time limit of 500 s reached while reading data file \"" + dir.File("rows.json") + "\""},
      {"sqlite:" + dir.File("rows.db") + ":SELECT id FROM t",
       "time limit of 500 s reached while running the query of \"sqlite:" + dir.File("rows.db") + "\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Source);
    std::unique_ptr<TDataSet> ds = CreateDataSource(c.Source, nullptr);
    TLookingClock clock;
    TRunLimits limits;
    limits.TimeoutSeconds = 500;
    TRunBudgetScope budget(limits, clock.Clock());
    EXPECT_EQ(Exceeded([&] { ds->Open(); }), c.Message);
    EXPECT_FALSE(ds->Active());
  }
}

TEST(DataBudget, DeadlineInsideOneLongQueryStep) {
  // One step that computes a long sum: the deadline is met inside it, through SQLite's
  // progress handler, not only once the step has returned.
  TempDir dir;
  MakeSqliteDb(dir.File("empty.db"), "CREATE TABLE t (id INTEGER);");
  std::unique_ptr<TDataSet> ds = CreateDataSource(
      "sqlite:" + dir.File("empty.db") +
          ":WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000000) SELECT sum(i) FROM n",
      nullptr);
  TLookingClock clock;
  TRunLimits limits;
  limits.TimeoutSeconds = 50;
  TRunBudgetScope budget(limits, clock.Clock());
  EXPECT_EQ(Exceeded([&] { ds->Open(); }),
            "time limit of 50 s reached while running the query of \"sqlite:" + dir.File("empty.db") + "\"");
  // The start (0 s), then looks from inside the step until the one that reads 50 s.
  EXPECT_EQ(clock.Looks, 51);
}

TEST(DataBudget, RowsCountAgainstTheMemoryLimitUntilTheDataSetLetsThemGo) {
  TempDir dir;
  std::string csv = "id,text\n", json = "[";
  for (int i = 0; i < 20000; ++i) {
    csv += std::to_string(i) + ",some text of row " + std::to_string(i) + "\n";
    json += std::string(i ? "," : "") + "{\"id\": " + std::to_string(i) + ", \"text\": \"row " + std::to_string(i) + "\"}";
  }
  WriteFile(dir.File("big.csv"), csv);
  WriteFile(dir.File("big.json"), json + "]");

  for (const std::string& file : {dir.File("big.csv"), dir.File("big.json")}) {
    SCOPED_TRACE(file);
    TRunLimits limits;
    limits.MaxMemoryBytes = 256 << 10;
    limits.MemorySetting = "--max-memory";
    if (file.ends_with(".csv")) {
      // A CSV file's records stay in the file: the data set opens within the limit and
      // reads them from there. The same text kept in memory counts as JSON rows do.
      TRunBudgetScope budget(limits);
      std::unique_ptr<TDataSet> ds = CreateDataSource(file, nullptr);
      ds->Open();
      EXPECT_EQ(ds->RecordCount(), 20000);
      ds->Last();
      EXPECT_EQ(ds->FieldByName("text").AsString(), "some text of row 19999");
      EXPECT_LT(budget.Budget()->PeakMemory(), 64u << 10);
      const uint64_t held = budget.Budget()->MemoryInUse();
      TCsvDataSet text;
      EXPECT_EQ(Exceeded([&] { text.LoadFromText(csv, file); }),
                "memory limit of 262144 bytes reached by the data of \"" + file + "\" (--max-memory)");
      EXPECT_EQ(budget.Budget()->MemoryInUse(), held) << "the failed load holds nothing";
      continue;
    }
    {
      TRunBudgetScope budget(limits);
      std::unique_ptr<TDataSet> ds = CreateDataSource(file, nullptr);
      EXPECT_EQ(Exceeded([&] { ds->Open(); }),
                "memory limit of 262144 bytes reached by the data of \"" + file + "\" (--max-memory)");
      EXPECT_FALSE(ds->Active());
      EXPECT_EQ(budget.Budget()->MemoryInUse(), 0u) << "the failed load holds nothing";
    }

    limits.MaxMemoryBytes = 64 << 20;
    TRunBudgetScope budget(limits);
    std::unique_ptr<TDataSet> ds = CreateDataSource(file, nullptr);
    ds->Open();
    // What the open data set holds is its rows; the JSON document tree is gone.
    const auto& store = dynamic_cast<const TMemDataSet&>(*ds).Store();
    EXPECT_GE(budget.Budget()->MemoryInUse(), store.MemoryBytes());
    EXPECT_LT(budget.Budget()->MemoryInUse(), store.MemoryBytes() + (64 << 10));
    if (file.ends_with(".json")) {
      // While it was read, the tree counted too: an object, two keys and two values a row.
      EXPECT_GT(budget.Budget()->PeakMemory(), 20000u * 5 * 64);
    }
    ds.reset();
    EXPECT_EQ(budget.Budget()->MemoryInUse(), 0u);
  }
}

}  // namespace
}  // namespace korvel::test
