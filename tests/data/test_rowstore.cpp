#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "data/uCsvDataSet.h"
#include "data/uRowStore.h"

namespace korvel {
namespace {

// Every kind a cell can hold comes back as the same kind and value, also in a column
// whose cells change kind part-way (the kinds are then kept per cell).
TEST(RowStore, ValuesComeBackWithTheirKinds) {
  const std::vector<Variant> cells = {
      Variant(int32_t{-7}),
      Variant(int64_t{1} << 40),
      Variant(std::numeric_limits<int64_t>::min()),
      Variant(-0.1),
      Variant(std::nextafter(1.0, 2.0)),
      Variant(true),
      Variant(false),
      Variant::FromDateTime(45292.75),
      Variant(std::string()),
      Variant(std::string("Gözlük M-3704 \"şeffaf\"")),
      Variant(std::string(300, 'x') + std::string(1, '\0') + "tail"),  // a size of two groups, a NUL byte
      Variant::Null(),
      Variant(),
  };
  // Column 0 holds the cells in order (mixed kinds); column 1 the same value in
  // every row (one kind).
  TRowStore store(2);
  for (const Variant& v : cells) store.AppendRow({v, Variant(std::string("Olimpos Spor"))});
  ASSERT_EQ(store.RowCount(), static_cast<int64_t>(cells.size()));
  for (size_t r = 0; r < cells.size(); ++r) {
    const Variant got = store.Get(static_cast<int64_t>(r), 0);
    EXPECT_EQ(got.Kind(), cells[r].Kind()) << "row " << r;
    EXPECT_EQ(got, cells[r]) << "row " << r;
    EXPECT_EQ(store.Get(static_cast<int64_t>(r), 1), Variant(std::string("Olimpos Spor")));
  }
  EXPECT_TRUE(store.Get(-1, 0).IsNull());
  EXPECT_TRUE(store.Get(static_cast<int64_t>(cells.size()), 0).IsNull());
  EXPECT_TRUE(store.Get(0, 2).IsNull());

  // A column added later is Null in the rows before it.
  store.SetColumnCount(3);
  store.AppendRow({Variant(1), Variant(2), Variant(3)});
  EXPECT_TRUE(store.Get(0, 2).IsNull());
  EXPECT_EQ(store.Get(store.RowCount() - 1, 2), Variant(3));
}

// Repeated texts are stored once per column, so a row costs about its payloads and its
// unique texts.
TEST(RowStore, RepeatedTextsAreSharedAndRowsStaySmall) {
  const std::vector<std::string> customers = {"Anadolu Kağıt A.Ş.", "Bakırköy Elektrik", "Hacıoğlu Ticaret"};
  TRowStore store(3);
  constexpr int kRows = 30000;
  for (int r = 0; r < kRows; ++r)
    store.AppendRow({Variant(customers[static_cast<size_t>(r) % customers.size()]), Variant(r * 0.25),
                     Variant("item " + std::to_string(r))});
  for (int r : {0, 1, 2, 12345, kRows - 1}) {
    EXPECT_EQ(store.Get(r, 0).StringValue(), customers[static_cast<size_t>(r) % customers.size()]);
    EXPECT_EQ(store.Get(r, 1).AsDouble(), r * 0.25);
    EXPECT_EQ(store.Get(r, 2).StringValue(), "item " + std::to_string(r));
  }
  // Three 8-byte payloads a row, the unique item texts (about 11 bytes each) and the
  // look-up tables; a Variant per cell alone would be 3 * sizeof(Variant) a row.
  EXPECT_LT(store.MemoryBytes(), static_cast<size_t>(kRows) * 40 + 1024 * 1024);
  EXPECT_LT(store.MemoryBytes(), static_cast<size_t>(kRows) * 3 * sizeof(Variant));
}

// A CSV file read through the store gives the same records in both directions and at
// bookmarks, with Null and empty text kept apart.
TEST(RowStore, CsvRecordsNavigateBothWays) {
  TCsvDataSet ds;
  ds.LoadFromText("name,qty,when\n"
                  "\"\",1,2024-05-11\n"
                  ",2,\n"
                  "Nehir Kimya,3,2024-03-21\n",
                  "inline.csv");
  ds.Open();
  ASSERT_EQ(ds.RecordCount(), 3);
  ds.Last();
  EXPECT_EQ(ds.FieldByName("name").AsString(), "Nehir Kimya");
  const TBookmark last = ds.GetBookmark();
  ds.Prior();
  EXPECT_TRUE(ds.FieldByName("name").Value().IsNull());
  EXPECT_TRUE(ds.FieldByName("when").Value().IsNull());
  EXPECT_EQ(ds.FieldByName("qty").AsInteger(), 2);
  ds.Prior();
  EXPECT_TRUE(ds.FieldByName("name").Value().IsString());
  EXPECT_EQ(ds.FieldByName("when").Value().Kind(), TVarKind::DateTime);
  ds.GotoBookmark(last);
  EXPECT_EQ(ds.FieldByName("qty").AsInteger(), 3);
  const TMemDataSet::TRow second = ds.Record(1);
  ASSERT_EQ(second.size(), 3u);
  EXPECT_TRUE(second[0].IsNull());
  EXPECT_EQ(second[1].AsInt64(), 2);
  EXPECT_TRUE(ds.Record(3)[2].IsNull());
}

}  // namespace
}  // namespace korvel
