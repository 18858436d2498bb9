#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/SqliteFixture.h"
#include "data/uCsvDataSet.h"
#include "data/uDataSourceFactory.h"
#include "data/uJsonDataSet.h"
#include "rtl/Exception.h"
#include "rtl/TextFile.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

TEST(DataSourceFactory, ParsesNameAndSource) {
  TDataSourceArg a = ParseDataSourceArg("Lines=sqlite:shop.db:SELECT a FROM t WHERE x = :Inv.id");
  EXPECT_EQ(a.Name, "Lines");
  EXPECT_EQ(a.Source, "sqlite:shop.db:SELECT a FROM t WHERE x = :Inv.id");
  EXPECT_EQ(ParseDataSourceArg("=data.csv").Name, "");
  EXPECT_THROW(ParseDataSourceArg("data.csv"), Exception);
  EXPECT_THROW(ParseDataSourceArg("X="), Exception);
}

TEST(DataSourceFactory, CreatesByKindAndRejectsOthers) {
  EXPECT_NE(dynamic_cast<TSqliteDataSet*>(CreateDataSource("sqlite:a.db:SELECT 1", nullptr).get()), nullptr);
  EXPECT_EQ(CreateDataSource("orders.CSV", nullptr)->DisplayName(), "orders.CSV");
  EXPECT_EQ(CreateDataSource("products.json", nullptr)->DisplayName(), "products.json");
  for (const char* bad : {"notes.txt", "sqlite:a.db", "sqlite::SELECT 1", "sqlite:a.db:  "}) {
    try {
      CreateDataSource(bad, nullptr);
      ADD_FAILURE() << bad;
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
    }
  }
}

TEST(DataSourceFactory, ListOpensFilesAndLinksMasterAndDetail) {
  test::TempDir dir;
  const std::string db = dir.File("shop.db");
  test::MakeSqliteDb(db, test::kShopScript);
  TDataSourceList list;
  // The detail may be named before its master: masters are found when the query runs.
  list.Add("Lines", "sqlite:" + db + ":SELECT quantity FROM lines WHERE invoice_id = :Invoices.id");
  list.Add("Invoices", "sqlite:" + db + ":SELECT id FROM invoices ORDER BY id");
  list.Add("", "orders.csv");
  EXPECT_THROW(list.Add("Invoices", "products.json"), Exception);
  list.OpenAll();
  TDataSet* inv = list.Find("Invoices");
  TDataSet* lines = list.Find("Lines");
  ASSERT_TRUE(inv && lines);
  std::vector<int64_t> counts;
  for (inv->First(); !inv->Eof(); inv->Next()) {
    lines->First();
    counts.push_back(lines->RecordCount());
  }
  EXPECT_EQ(counts, (std::vector<int64_t>{2, 3, 0}));
  EXPECT_EQ(list.Find("")->RecordCount(), 3);

  TDataSourceList broken;
  broken.Add("Bad", "missing.csv");
  try {
    broken.OpenAll();
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("data source \"Bad\": ", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find("missing.csv"), std::string::npos) << e.what();
  }
}

// The error OpenAll raises, or "".
std::string OpenError(TDataSourceList& list) {
  try {
    list.OpenAll();
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

TEST(DataSourceFactory, PipesAndFifosAreReadDirectoriesRefused) {
  const std::string csv = "id,item\n1,Tea\n2,Coffee\n";
  const std::string json = R"([{"sku":"KV-1","stock":12},{"sku":"KV-2","stock":0},{"sku":"KV-3"}])";
  test::TempDir dir;
  // A pipe, as /dev/stdin is when data is piped into the program, named as CSV.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // A FIFO with a .json name.
  const std::string fifo = dir.File("stock.json");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  TDataSourceList list;
  list.Add("Lines", "csv:/dev/fd/" + std::to_string(fds[0]));
  list.Add("Stock", fifo);
  std::thread pipeWriter = test::WriteAndClose(fds[1], csv);
  std::thread fifoWriter([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);  // waits for the reader
    if (fd >= 0) test::WriteAndClose(fd, json).join();
  });
  EXPECT_EQ(OpenError(list), "");
  ::close(fds[0]);
  pipeWriter.join();
  fifoWriter.join();
  EXPECT_EQ(list.Find("Lines")->RecordCount(), 2);
  EXPECT_EQ(list.Find("Lines")->FieldByName("item").AsString(), "Tea");
  EXPECT_EQ(list.Find("Stock")->RecordCount(), 3);

  // Directories (and, for SQLite, anything but a regular file) are refused by name.
  const std::string folder = dir.File("orders.csv");
  std::filesystem::create_directory(folder);
  const std::string pipeDb = dir.File("shop.db");
  ASSERT_EQ(::mkfifo(pipeDb.c_str(), 0600), 0);
  struct Case {
    std::string source, message;
  } cases[] = {
      {folder, "data source \"X\": Cannot open file \"" + folder + "\": Is a directory"},
      {"json:" + folder, "data source \"X\": Cannot open file \"" + folder + "\": Is a directory"},
      {"sqlite:" + folder + ":SELECT 1",
       "data source \"X\": sqlite:" + folder + ": \"" + folder + "\" is a directory"},
      {"sqlite:" + pipeDb + ":SELECT 1",
       "data source \"X\": sqlite:" + pipeDb + ": \"" + pipeDb + "\" is not a regular file"},
  };
  for (const Case& c : cases) {
    TDataSourceList refused;
    refused.Add("X", c.source);
    EXPECT_EQ(OpenError(refused), c.message);
  }
}

TEST(DataSourceFactory, FormatPrefixesNameTheKindOfAnyFile) {
  EXPECT_EQ(CreateDataSource("csv:/dev/stdin", nullptr)->DisplayName(), "/dev/stdin");
  EXPECT_NE(dynamic_cast<TCsvDataSet*>(CreateDataSource("csv:export.txt", nullptr).get()), nullptr);
  EXPECT_NE(dynamic_cast<TJsonDataSet*>(CreateDataSource("json:/dev/stdin", nullptr).get()), nullptr);
  EXPECT_NE(dynamic_cast<TJsonDataSet*>(CreateDataSource("json:orders.csv", nullptr).get()), nullptr);
  for (const char* bad : {"csv:", "json:"}) EXPECT_THROW(CreateDataSource(bad, nullptr), Exception) << bad;
}

}  // namespace
}  // namespace korvel

namespace korvel {
namespace {

// The sample data shipped with the examples opens with the command-line forms the
// example argument files use.
TEST(DataSourceFactory, ExampleDataOpens) {
  const std::string data = test::SourceDir() + "/examples/data/";
  TDataSourceList list;
  list.Add("Invoices", "sqlite:" + data + "shop.db:SELECT i.id, i.number FROM invoices i ORDER BY i.id");
  list.Add("Lines", "sqlite:" + data +
                        "shop.db:SELECT item, quantity * unit_price AS amount FROM invoice_lines "
                        "WHERE invoice_id = :Invoices.id ORDER BY line_no");
  list.Add("Sales", data + "sales.csv");
  list.Add("Products", data + "products.json");
  list.OpenAll();

  TDataSet& sales = *list.Find("Sales");
  EXPECT_EQ(sales.FieldByName("order_date").DataType(), ftDate);
  EXPECT_EQ(sales.FieldByName("quantity").DataType(), ftInteger);
  EXPECT_EQ(sales.FieldByName("amount").DataType(), ftFloat);
  EXPECT_GT(sales.RecordCount(), 0);
  EXPECT_EQ(list.Find("Products")->FieldByName("ean").DataType(), ftString);

  // Every invoice's lines belong to it alone: the line totals add up to the sum over
  // the whole table.
  TDataSet& inv = *list.Find("Invoices");
  TDataSet& lines = *list.Find("Lines");
  int64_t linesSeen = 0;
  for (inv.First(); !inv.Eof(); inv.Next())
    for (lines.First(); !lines.Eof(); lines.Next()) ++linesSeen;
  TDataSourceList all;
  all.Add("All", "sqlite:" + data + "shop.db:SELECT COUNT(*) AS n FROM invoice_lines");
  all.OpenAll();
  EXPECT_EQ(linesSeen, all.Find("All")->FieldByName("n").AsLargeInt());
  EXPECT_GT(linesSeen, 0);
}

// Data files above the size bound (here sparse: they take no room) are refused by
// name before anything is read.
TEST(DataSourceFactory, OversizedFilesAreRefusedByName) {
  test::TempDir dir;
  const std::string csv = dir.File("huge.csv"), json = dir.File("huge.json");
  for (const std::string& path : {csv, json}) {
    test::WriteFile(path, "");
    std::filesystem::resize_file(path, kMaxReadFileBytes + 1);
  }
  const std::pair<std::string, std::string> cases[] = {
      {csv, "Cannot read file \"" + csv + "\": it has 268435457 bytes, more than the 256 MiB such a file may have"},
      {json, "Cannot read file \"" + json + "\": it has 268435457 bytes, more than the 256 MiB such a file may have"},
  };
  for (const auto& [path, message] : cases) {
    auto ds = CreateDataSource(path, nullptr);
    try {
      ds->Open();
      ADD_FAILURE() << path;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

}  // namespace
}  // namespace korvel
