#include <gtest/gtest.h>

#include "data/SqliteFixture.h"
#include "data/uMemDataSet.h"
#include "data/uSqliteDataSet.h"
#include "rtl/DateTime.h"
#include "rtl/Exception.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

class SqliteDataSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Db = Dir.File("shop.db");
    test::MakeSqliteDb(Db, test::kShopScript);
  }
  std::unique_ptr<TSqliteDataSet> Query(const std::string& sql) {
    auto ds = std::make_unique<TSqliteDataSet>();
    ds->DatabaseFile = Db;
    ds->SQL = sql;
    ds->MasterLookup = [this](const std::string& name) -> TDataSet* {
      auto it = Masters.find(name);
      return it == Masters.end() ? nullptr : it->second;
    };
    return ds;
  }
  std::string ErrorOf(TDataSet& ds) {
    try {
      ds.Open();
    } catch (const Exception& e) {
      return e.what();
    }
    return "(no error)";
  }
  test::TempDir Dir;
  std::string Db;
  std::map<std::string, TDataSet*> Masters;
};

TEST_F(SqliteDataSetTest, TypesFromDeclarationsAndValues) {
  auto ds = Query("SELECT id, number, issued, paid, id * 1.5 AS half, NULL AS blank FROM invoices ORDER BY id");
  ds->Open();
  EXPECT_EQ(ds->RecordCount(), 3);
  EXPECT_EQ(ds->FieldByName("id").DataType(), ftLargeint);
  EXPECT_EQ(ds->FieldByName("number").DataType(), ftString);
  EXPECT_EQ(ds->FieldByName("issued").DataType(), ftDate);
  EXPECT_EQ(ds->FieldByName("paid").DataType(), ftBoolean);
  EXPECT_EQ(ds->FieldByName("half").DataType(), ftFloat);  // computed: learnt from the first value
  EXPECT_EQ(ds->FieldByName("blank").DataType(), ftUnknown);
  EXPECT_EQ(ds->FieldByName("issued").AsDateTime(), EncodeDate(2026, 11, 2));
  EXPECT_TRUE(ds->FieldByName("paid").AsBoolean());
  ds->Last();
  EXPECT_TRUE(ds->FieldByName("issued").IsNull());
  EXPECT_EQ(ds->FieldByName("half").AsFloat(), 4.5);
}

TEST_F(SqliteDataSetTest, DeclaredDateColumnsReadTwoDigitYears) {
  test::MakeSqliteDb(Dir.File("legacy.db"), R"sql(
    CREATE TABLE orders (id INTEGER, ordered DATE, shipped DATETIME);
    INSERT INTO orders VALUES (1, '12/31/85', '01/02/86 08:15');
    INSERT INTO orders VALUES (2, '03/05/24', '2024-03-06 10:00:00');
  )sql");
  const TFixedNowScope clock(EncodeDate(2026, 6, 1));
  TSqliteDataSet ds;
  ds.DatabaseFile = Dir.File("legacy.db");
  ds.SQL = "SELECT ordered, shipped FROM orders ORDER BY id";
  ds.Open();
  EXPECT_EQ(ds.FieldByName("ordered").Value(), Variant::FromDateTime(EncodeDate(1985, 12, 31)));
  EXPECT_EQ(ds.FieldByName("shipped").Value(),
            Variant::FromDateTime(EncodeDate(1986, 1, 2) + EncodeTime(8, 15, 0, 0)));
  ds.Next();
  EXPECT_EQ(ds.FieldByName("ordered").Value(), Variant::FromDateTime(EncodeDate(2024, 3, 5)));
}

TEST_F(SqliteDataSetTest, DetailFollowsItsMasterAtEveryFirst) {
  auto master = Query("SELECT id, number FROM invoices ORDER BY id");
  auto detail = Query("SELECT item, quantity FROM lines WHERE invoice_id = :Invoices.id ORDER BY line_no");
  Masters["Invoices"] = master.get();
  EXPECT_EQ(detail->ParamNames(), std::vector<std::string>{"Invoices.id"});
  master->Open();
  detail->Open();

  std::vector<std::string> seen;
  for (master->First(); !master->Eof(); master->Next()) {
    std::string items = master->FieldByName("number").AsString() + ":";
    for (detail->First(); !detail->Eof(); detail->Next()) items += " " + detail->FieldByName("item").AsString();
    seen.push_back(items);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"INV-1: Tea Coffee", "INV-2: Oil Tea Spice", "INV-3:"}));
}

TEST_F(SqliteDataSetTest, ParametersAreBoundNeverSpliced) {
  TMemDataSet filter;
  filter.AddField("name", ftString);
  filter.AppendRecord({"x' OR '1'='1"});
  filter.Open();
  Masters["F"] = &filter;
  // The master value would match every row if it were pasted into the text.
  auto ds = Query("SELECT number FROM invoices WHERE customer = :F.name");
  ds->Open();
  EXPECT_TRUE(ds->IsEmpty());

  // Colons in literals, quoted names and comments are left alone.
  auto lit = Query("SELECT ':F.name' AS \"a:F.name\" -- :F.name\n /* :Nope */ WHERE :F.name IS NOT NULL");
  EXPECT_EQ(lit->ParamNames(), std::vector<std::string>{"F.name"});
  lit->Open();
  EXPECT_EQ(lit->FieldByName("a:F.name").AsString(), ":F.name");
}

TEST_F(SqliteDataSetTest, MasterValuesBindByKind) {
  TMemDataSet m;
  m.AddField("day", ftDate);
  m.AddField("stamp", ftDateTime);
  m.AddField("flag", ftBoolean);
  m.AddField("price", ftFloat);
  m.AppendRecord({"2026-11-05", "2026-11-05 08:30:15", true, 12.0});
  m.Open();
  Masters["M"] = &m;
  auto ds = Query("SELECT (SELECT number FROM invoices WHERE issued = :M.day) AS byday, :M.stamp AS stamp, "
                  "(SELECT number FROM invoices WHERE paid = :M.flag) AS bypaid, "
                  "(SELECT item FROM lines WHERE unit_price = :M.price) AS byprice");
  ds->Open();
  EXPECT_EQ(ds->FieldByName("byday").AsString(), "INV-2");
  EXPECT_EQ(ds->FieldByName("stamp").AsString(), "2026-11-05 08:30:15");
  EXPECT_EQ(ds->FieldByName("bypaid").AsString(), "INV-1");
  EXPECT_EQ(ds->FieldByName("byprice").AsString(), "Spice");
}

TEST_F(SqliteDataSetTest, ClosedMasterBindsNull) {
  TMemDataSet master;
  master.AddField("id", ftInteger);
  master.AppendRecord({1});
  Masters["M"] = &master;
  auto ds = Query("SELECT :M.id IS NULL AS unbound");
  ds->Open();
  EXPECT_EQ(ds->FieldByName("unbound").AsInteger(), 1);
  master.Open();
  ds->First();
  EXPECT_EQ(ds->FieldByName("unbound").AsInteger(), 0);
}

TEST_F(SqliteDataSetTest, ErrorsNameTheDatabaseAndGiveTheSqlMessage) {
  TMemDataSet master;
  master.AddField("id", ftInteger);
  master.Open();
  Masters["M"] = &master;
  const std::string where = "sqlite:" + Db + ": ";
  struct Case {
    std::string Sql;
    std::string Message;
  };
  const Case cases[] = {
      {"SELECT * FROM nowhere", "no such table: nowhere"},
      {"SELEKT 1", "near \"SELEKT\": syntax error"},
      {"SELECT 1; SELECT 2", "only one SQL statement may be given"},
      {"SELECT 1 WHERE :Other.id = 1", "parameter :Other.id: no data source named \"Other\""},
      {"SELECT 1 WHERE :M.code = 1", "parameter :M.code: data source \"M\" has no field \"code\""},
      {"SELECT 1 WHERE :plain = 1", "parameter :plain must name a data source and a field"},
      {"SELECT 1 WHERE ? = 1", "the SQL statement has parameters other than :Master.Field"},
      {"DELETE FROM lines", "the SQL statement returns no columns"},
      {"", "no SQL query given"},
  };
  for (const Case& c : cases) {
    auto ds = Query(c.Sql);
    std::string msg = ErrorOf(*ds);
    EXPECT_EQ(msg.substr(0, where.size() + c.Message.size()), where + c.Message) << c.Sql;
    EXPECT_FALSE(ds->Active());
  }
  // Writing is refused: the database is opened read-only.
  auto write = Query("INSERT INTO lines VALUES (9, 9, 'x', 1, 1, NULL) RETURNING item");
  EXPECT_NE(ErrorOf(*write).find("readonly"), std::string::npos);

  auto missing = Query("SELECT 1");
  missing->DatabaseFile = Dir.File("missing.db");
  EXPECT_EQ(ErrorOf(*missing), "sqlite:" + Dir.File("missing.db") + ": unable to open database file");
  test::WriteFile(Dir.File("junk.db"), std::string(4096, 'j'));
  auto junk = Query("SELECT 1 FROM sqlite_master");
  junk->DatabaseFile = Dir.File("junk.db");
  EXPECT_NE(ErrorOf(*junk).find("file is not a database"), std::string::npos);
}

TEST_F(SqliteDataSetTest, FieldDefsWithoutOpeningAndDuplicateNames) {
  auto ds = Query("SELECT i.id, l.invoice_id AS id, l.item FROM invoices i JOIN lines l ON l.invoice_id = i.id");
  ds->FieldDefs().Update();
  ASSERT_EQ(ds->FieldDefs().Count(), 3);
  EXPECT_FALSE(ds->Active());
  EXPECT_EQ(ds->FieldDefs()[0].Name, "id");
  EXPECT_EQ(ds->FieldDefs()[1].Name, "id_1");
  EXPECT_EQ(ds->FieldDefs()[2].Name, "item");
}

TEST_F(SqliteDataSetTest, FieldNamesOfAQueryWithoutRunningIt) {
  // The names Open gives, duplicates made unique in any letter case.
  auto ds = Query("SELECT i.id, l.invoice_id AS ID, l.item, 1 + 1 FROM invoices i JOIN lines l ON l.invoice_id = i.id");
  EXPECT_EQ(ds->FieldNamesOfQuery(), (std::vector<std::string>{"id", "ID_1", "item", "1 + 1"}));
  EXPECT_FALSE(ds->Active());
  // The statement is prepared, not run: an error that only running meets is not met.
  auto overflow = Query("SELECT abs(-9223372036854775807 - 1) AS big");
  EXPECT_EQ(overflow->FieldNamesOfQuery(), std::vector<std::string>{"big"});
  EXPECT_NE(ErrorOf(*overflow).find("integer overflow"), std::string::npos);
  // Errors of the text and of the masters are met as Open meets them.
  for (const char* sql : {"SELECT * FROM nowhere", "SELECT 1 WHERE :Other.id = 1"}) {
    auto bad = Query(sql);
    std::string message;
    try {
      bad->FieldNamesOfQuery();
    } catch (const Exception& e) {
      message = e.what();
    }
    EXPECT_EQ(message, ErrorOf(*Query(sql))) << sql;
  }
}

}  // namespace
}  // namespace korvel
