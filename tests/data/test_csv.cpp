#include <gtest/gtest.h>

#include "data/uCsvDataSet.h"
#include "rtl/DateTime.h"
#include "rtl/Exception.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

TEST(CsvDataSet, ReadsQuotingBomCrlfAndInfersTypes) {
  TCsvDataSet ds;
  ds.FileName = "orders.csv";
  ds.Open();
  ASSERT_EQ(ds.FieldCount(), 8);
  EXPECT_EQ(ds.RecordCount(), 3);  // the blank line is skipped
  EXPECT_EQ(ds.Fields(0).FieldName(), "id");  // no byte-order mark in the first name

  const std::pair<const char*, TFieldType> types[] = {
      {"id", ftInteger},     {"name", ftString},   {"price", ftFloat}, {"qty", ftInteger},
      {"shipped", ftDate},   {"active", ftBoolean}, {"code", ftString}, {"note", ftString},
  };
  for (const auto& [name, type] : types) EXPECT_EQ(ds.FieldByName(name).DataType(), type) << name;

  EXPECT_EQ(ds.FieldByName("name").AsString(), "Smith, John");
  EXPECT_EQ(ds.FieldByName("note").AsString(), "said \"hi\"\r\nand left");
  EXPECT_EQ(ds.FieldByName("price").AsFloat(), 12.5);
  EXPECT_EQ(ds.FieldByName("code").AsString(), "007");  // leading zeros keep it text
  EXPECT_TRUE(ds.FieldByName("active").AsBoolean());
  EXPECT_EQ(ds.FieldByName("shipped").AsDateTime(), EncodeDate(2026, 1, 5));
  ds.Next();
  EXPECT_EQ(ds.FieldByName("name").AsString(), "Ayşe");
  EXPECT_TRUE(ds.FieldByName("qty").IsNull());
  EXPECT_TRUE(ds.FieldByName("note").IsNull());  // empty unquoted cell
  EXPECT_FALSE(ds.FieldByName("active").AsBoolean());
  ds.Next();
  EXPECT_FALSE(ds.FieldByName("note").IsNull());  // quoted empty cell is an empty string
  EXPECT_EQ(ds.FieldByName("price").AsFloat(), 0.25);
}

TEST(CsvDataSet, InferenceTable) {
  struct Case {
    const char* Cells;  // one column, cells separated by '|'
    TFieldType Type;
  };
  const Case cases[] = {
      {"1|-2|30", ftInteger},
      {"1|3000000000", ftLargeint},
      {"1|2.5|1e3", ftFloat},
      {"1|99999999999999999999", ftString},  // does not fit 64 bits: kept as text
      {"true|False", ftBoolean},
      {"2026-01-01|2026-12-31", ftDate},
      {"2026-01-01|2026-12-31 10:15", ftDateTime},
      {"2026-02-30", ftString},
      {"1|x", ftString},
      {"0012|1", ftString},
      {"|", ftString},
      {"inf|1", ftString},
  };
  for (const Case& c : cases) {
    std::string text = "v\n";
    for (const char* p = c.Cells; *p; ++p) text += *p == '|' ? '\n' : *p;
    text += "\n";
    TCsvDataSet ds;
    ds.LoadFromText(text, "t.csv");
    EXPECT_EQ(ds.FieldDefs()[0].DataType, c.Type) << c.Cells;
  }
}

TEST(CsvDataSet, DeclaredTypesAndDelimiter) {
  TCsvDataSet ds;
  ds.Options.Delimiter = ';';
  ds.Options.ColumnTypes = {{"zip", ftString}, {"amount", ftCurrency}, {"n", ftSmallint}};
  ds.LoadFromText("zip;amount;n;other\n01234;12;7;5\n", "d.csv");
  ds.Open();
  EXPECT_EQ(ds.FieldByName("zip").AsString(), "01234");
  EXPECT_EQ(ds.FieldByName("amount").DataType(), ftCurrency);
  EXPECT_EQ(ds.FieldByName("amount").Value(), Variant(12.0));
  EXPECT_EQ(ds.FieldByName("other").DataType(), ftInteger);
  ds.Close();

  ds.Options.ColumnTypes = {{"n", ftSmallint}};
  try {
    ds.LoadFromText("zip;amount;n\n1;2;3\n4;5;70000\n", "d.csv");
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "d.csv, line 3: column \"n\": \"70000\" is not a valid Smallint value");
  }
  ds.Options.ColumnTypes = {{"missing", ftString}};
  EXPECT_THROW(ds.LoadFromText("a;b\n1;2\n", "d.csv"), Exception);
}

TEST(CsvDataSet, DeclaredDatesWithTwoDigitYears) {
  // Members exported by an old system, dates written MM/dd/yy.
  const TFixedNowScope clock(EncodeDate(2026, 6, 1));
  TCsvDataSet ds;
  ds.Options.ColumnTypes = {{"joined", ftDate}, {"renewed", ftDateTime}};
  ds.LoadFromText("member,joined,renewed\nAyla,12/31/85,01/15/25 09:30\nBora,06/01/76,05/31/75 17:00\n",
                  "members.csv");
  ds.Open();
  EXPECT_EQ(ds.FieldByName("joined").Value(), Variant::FromDateTime(EncodeDate(1985, 12, 31)));
  EXPECT_EQ(ds.FieldByName("renewed").Value(),
            Variant::FromDateTime(EncodeDate(2025, 1, 15) + EncodeTime(9, 30, 0, 0)));
  ds.Next();
  EXPECT_EQ(ds.FieldByName("joined").Value(), Variant::FromDateTime(EncodeDate(1976, 6, 1)));
  EXPECT_EQ(ds.FieldByName("renewed").Value(),
            Variant::FromDateTime(EncodeDate(2075, 5, 31) + EncodeTime(17, 0, 0, 0)));
}

// 100,000 columns load and are found by name (any letter case) without a search
// through every field on each add or lookup.
TEST(CsvDataSet, HundredThousandColumns) {
  constexpr int kCols = 100000;
  std::string header, row;
  for (int c = 0; c < kCols; ++c) {
    header += (c ? ",c" : "c") + std::to_string(c);
    row += (c ? "," : "") + std::to_string(c);
  }
  TCsvDataSet ds;
  ds.LoadFromText(header + "\n" + row + "\n", "wide.csv");
  ds.Open();
  ASSERT_EQ(ds.FieldCount(), kCols);
  for (int c : {0, 1, 4242, 50000, kCols - 1}) {
    EXPECT_EQ(ds.FieldByName("C" + std::to_string(c)).AsInteger(), c);
    EXPECT_EQ(ds.FindField("c" + std::to_string(c))->Index(), c);
  }
  EXPECT_EQ(ds.FindField("c100000"), nullptr);
  EXPECT_EQ(ds.FieldDefs().IndexOf("C99999"), kCols - 1);
  EXPECT_EQ(ds.FieldDefs().IndexOf("c"), -1);
  EXPECT_THROW(ds.FieldDefs().Add("C123", ftString), Exception);
}

TEST(CsvDataSet, MalformedFilesNameFileAndLine) {
  struct Case {
    std::string Text;
    std::string Message;
  };
  const Case cases[] = {
      {"", "bad.csv: the file has no header row"},
      {"a,b\n1,\"open\n2,3\n", "bad.csv, line 2: the quoted field is not closed before the end of the file"},
      {"a,b\n1,2\n3,x\"y\n", "bad.csv, line 3: a quote inside an unquoted field"},
      {"a,b\n\"1\"x,2\n", "bad.csv, line 2: unexpected character after the closing quote"},
      {"a,b\n1,2\n\"multi\nline\",2,3\n", "bad.csv, line 3: the record has 3 fields, the header has 2"},
      {"a,,c\n1,2,3\n", "bad.csv, line 1: column 2 has no name"},
      {"a,A\n1,2\n", "bad.csv, line 1: duplicate column name \"A\""},
      // A long name is quoted as an excerpt.
      {std::string(5000, 'a') + "," + std::string(5000, 'A') + "\n1,2\n",
       "bad.csv, line 1: duplicate column name \"" + std::string(57, 'A') + "...\""},
      {"a\nok\n\xC3\x28\n", "bad.csv, line 3: the text is not valid UTF-8"},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    TCsvDataSet ds;
    try {
      ds.LoadFromText(c.Text, "bad.csv");
      ADD_FAILURE() << "no error for: " << c.Text;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.Message.size()), c.Message) << e.what();
    }
    // The same text read from a file (in blocks) gives the same message.
    TCsvDataSet file;
    file.FileName = dir.File("bad.csv");
    test::WriteFile(file.FileName, c.Text);
    const std::string message = dir.Path() + "/" + c.Message;
    try {
      file.Open();
      ADD_FAILURE() << "no error from the file for: " << c.Text;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, message.size()), message) << e.what();
    }
  }
}

// A file of several blocks, with records that cross the blocks' ends (quoted fields
// with line breaks and doubled quotes, CRLF and LF line ends, blank lines), reads the
// same as its text in memory.
TEST(CsvDataSet, FileReadInBlocksMatchesText) {
  std::string text = "\xEF\xBB\xBFid,name,amount,when\r\n";
  for (int r = 0; r < 60000; ++r) {
    text += std::to_string(r) + ",";
    if (r % 7 == 0) text += "\"Gözlük \"\"" + std::to_string(r) + "\"\"\nikinci satır, şeffaf\"";
    else text += "Anadolu Kağıt " + std::string(static_cast<size_t>(r % 23), 'x');
    text += "," + (r % 11 == 0 ? std::string() : std::to_string(r) + ".25") + ",2024-05-" +
            std::to_string(10 + r % 19) + (r % 3 == 0 ? "\r\n" : "\n");
    if (r % 1000 == 0) text += "\n";
  }
  ASSERT_GT(text.size(), 3u << 20);
  test::TempDir dir;
  TCsvDataSet file, memory;
  file.FileName = dir.File("big.csv");
  test::WriteFile(file.FileName, text);
  file.Open();
  memory.LoadFromText(text, "big.csv");
  memory.Open();
  ASSERT_EQ(file.RecordCount(), 60000);
  ASSERT_EQ(memory.RecordCount(), 60000);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(file.Fields(c).DataType(), memory.Fields(c).DataType());
  EXPECT_EQ(file.Fields(2).DataType(), ftFloat);
  for (int64_t r = 0; r < 60000; ++r) {
    const TMemDataSet::TRow a = file.Record(r), b = memory.Record(r);
    for (size_t c = 0; c < 4; ++c) {
      if (a[c] == b[c]) continue;
      ADD_FAILURE() << "record " << r << ", field " << c << ": " << a[c].ToString();
      return;
    }
  }
  EXPECT_EQ(file.Record(7)[1].StringValue(), "Gözlük \"7\"\nikinci satır, şeffaf");
}

// The records of a file are read from it again as they are visited: in any order,
// through the cursor, bookmarks and Prior, with records of several lines and blocks,
// they read as the same text kept in memory; the data set holds no rows of its own.
TEST(CsvDataSet, FileRecordsAreReadAgainInAnyOrder) {
  std::string text = "id,note\n";
  for (int r = 0; r < 5000; ++r) {
    text += std::to_string(r) + ",";
    if (r % 5 == 0) text += "\"line " + std::to_string(r) + "\nsecond, \"\"quoted\"\"\"";
    else if (r % 1500 == 1) text += "long " + std::string(1500000, 'x');  // longer than a block
    else text += "plain " + std::to_string(r);
    text += r % 2 ? "\r\n" : "\n";
    if (r % 97 == 0) text += "\n\n";
  }
  test::TempDir dir;
  TCsvDataSet file, memory;
  file.FileName = dir.File("rows.csv");
  test::WriteFile(file.FileName, text);
  file.Open();
  memory.LoadFromText(text, "rows.csv");
  memory.Open();
  ASSERT_EQ(file.RecordCount(), memory.RecordCount());
  EXPECT_EQ(file.Store().RowCount(), 0);
  // Backwards, around the checkpoints, and far jumps.
  std::vector<int64_t> order;
  for (int64_t r = file.RecordCount() - 1; r >= 0; r -= 7) order.push_back(r);
  for (int64_t r : {0, 63, 64, 65, 127, 128, 4999, 1, 2500, 2499, 2501, 64}) order.push_back(r);
  for (int64_t r : order) ASSERT_EQ(file.Record(r), memory.Record(r)) << "record " << r;
  // The cursor: forwards to the end, a bookmark, Prior.
  file.First();
  int64_t n = 0;
  TBookmark mark;
  while (!file.Eof()) {
    if (n == 3001) mark = file.GetBookmark();
    ASSERT_EQ(file.FieldByName("note").AsString(), memory.Record(n)[1].StringValue()) << n;
    file.Next();
    ++n;
  }
  EXPECT_EQ(n, 5000);
  file.GotoBookmark(mark);
  file.Prior();
  EXPECT_EQ(file.FieldByName("id").AsInteger(), 3000);
  EXPECT_EQ(file.Record(10)[1].StringValue(), "line 10\nsecond, \"quoted\"");

  // Records appended after opening join those of the file.
  file.AppendRecord({Variant(int64_t{5000}), Variant(std::string("added"))});
  EXPECT_EQ(file.RecordCount(), 5001);
  EXPECT_EQ(file.Record(4999), memory.Record(4999));
  EXPECT_EQ(file.Record(5000)[1].StringValue(), "added");
}

TEST(CsvDataSet, AFileCutAfterOpeningIsAnErrorNotMissingRecords) {
  test::TempDir dir;
  std::string text = "id,name\n";
  for (int r = 0; r < 1000; ++r) text += std::to_string(r) + ",n" + std::to_string(r) + "\n";
  TCsvDataSet ds;
  ds.FileName = dir.File("cut.csv");
  test::WriteFile(ds.FileName, text);
  ds.Open();
  ASSERT_EQ(ds.RecordCount(), 1000);
  test::WriteFile(ds.FileName, "id,name\n0,n0\n1,x\n");
  try {
    (void)ds.Record(500);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find(ds.FileName + ": the file has fewer records than when the data set was opened"),
              std::string::npos)
        << e.what();
  }
  // Open reads the file as it is now.
  ds.Close();
  ds.Open();
  EXPECT_EQ(ds.RecordCount(), 2);
  EXPECT_EQ(ds.Record(1)[1].StringValue(), "x");
}

TEST(CsvDataSet, MissingFileAndReloadOnOpen) {
  test::TempDir dir;
  TCsvDataSet ds;
  ds.FileName = dir.File("none.csv");
  try {
    ds.Open();
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("none.csv"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(ds.Active());

  test::WriteFile(dir.File("live.csv"), "k\n1\n");
  ds.FileName = dir.File("live.csv");
  ds.FieldDefs().Update();  // definitions without opening
  ASSERT_EQ(ds.FieldDefs().Count(), 1);
  EXPECT_EQ(ds.FieldDefs()[0].Name, "k");
  ds.Open();
  EXPECT_EQ(ds.RecordCount(), 1);
  ds.Close();
  test::WriteFile(dir.File("live.csv"), "k\n1\n2\n");
  ds.Open();
  EXPECT_EQ(ds.RecordCount(), 2);
}

}  // namespace
}  // namespace korvel
