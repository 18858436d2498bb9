#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <sys/resource.h>
#include <unistd.h>

#include "data/uJsonDataSet.h"
#include "rtl/Exception.h"

namespace korvel {
namespace {

TEST(JsonDataSet, ReadsArrayOfObjectsWithInferredTypes) {
  TJsonDataSet ds;
  ds.FileName = "products.json";
  ds.Open();
  EXPECT_EQ(ds.RecordCount(), 3);
  // Members in order of first appearance across the objects.
  std::vector<std::string> names;
  for (int i = 0; i < ds.FieldCount(); ++i) names.push_back(ds.Fields(i).FieldName());
  EXPECT_EQ(names, (std::vector<std::string>{"sku", "name", "price", "stock", "ean", "added", "active", "tags"}));

  const std::pair<const char*, TFieldType> types[] = {
      {"sku", ftString},  {"price", ftFloat},      {"stock", ftLargeint}, {"ean", ftString},
      {"added", ftDateTime}, {"active", ftBoolean}, {"tags", ftString},
  };
  for (const auto& [name, type] : types) EXPECT_EQ(ds.FieldByName(name).DataType(), type) << name;

  EXPECT_EQ(ds.FieldByName("name").AsString(), "Çay");
  EXPECT_EQ(ds.FieldByName("ean").AsString(), "590123412345");
  EXPECT_EQ(ds.FieldByName("added").AsDateTime(), EncodeDate(2026, 1, 5));
  EXPECT_TRUE(ds.FieldByName("tags").IsNull());
  ds.Next();
  EXPECT_TRUE(ds.FieldByName("stock").IsNull());
  EXPECT_TRUE(ds.FieldByName("active").IsNull());  // member missing from this object
  EXPECT_EQ(ds.FieldByName("tags").AsString(), "[\"a\",\"b\"]");
  EXPECT_EQ(ds.FieldByName("price").AsFloat(), 6.0);
  ds.Next();
  EXPECT_EQ(ds.FieldByName("stock").AsLargeInt(), 3000000000LL);
  EXPECT_TRUE(ds.FieldByName("name").IsNull());
}

TEST(JsonDataSet, MixedAndDeclaredTypes) {
  TJsonDataSet ds;
  ds.LoadFromText(R"([{"a": 1, "b": "x", "c": 1, "d": "5"}, {"a": 2.5, "b": 3, "c": 2, "d": "6"}])", "m.json");
  ds.Open();
  EXPECT_EQ(ds.FieldByName("a").DataType(), ftFloat);
  EXPECT_EQ(ds.FieldByName("b").DataType(), ftString);
  EXPECT_EQ(ds.FieldByName("c").DataType(), ftInteger);
  EXPECT_EQ(ds.FieldByName("d").DataType(), ftString);
  ds.Next();
  EXPECT_EQ(ds.FieldByName("b").AsString(), "3");  // a number in a text column keeps its JSON text
  ds.Close();

  ds.FieldTypes = {{"d", ftCurrency}};
  ds.LoadFromText(R"([{"d": "5.5"}, {"d": 2}])", "m.json");
  ds.Open();
  EXPECT_EQ(ds.FieldByName("d").DataType(), ftCurrency);
  EXPECT_EQ(ds.FieldByName("d").Value(), Variant(5.5));
  ds.Close();
  ds.FieldTypes = {{"d", ftInteger}};
  try {
    ds.LoadFromText(R"([{"d": 1}, {"d": "seven"}])", "m.json");
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("m.json: element 2, member \"d\""), std::string::npos) << e.what();
  }
}

TEST(JsonDataSet, MalformedFilesGiveClearErrors) {
  struct Case {
    std::string Text;
    std::string Message;
  };
  const Case cases[] = {
      {"[{\"a\": 1},\n {\"a\": }]", "bad.json: parse error at line 2, column 8"},
      {"{\"a\": 1}", "bad.json: expected an array of objects"},
      {"[{\"a\": 1}, 2]", "bad.json: element 2 of the array is not an object"},
      {"", "bad.json: parse error"},
      {"[{\"A\": 1, \"a\": 2}]", "bad.json: member names \"a\" and another differ only in letter case"},
      {"[{\"a\": " + std::string(100, '[') + std::string(100, ']') + "}]",
       "bad.json: arrays and objects are nested deeper than 64 levels"},
      {"[{\"a\": 1e400}]", "bad.json: number overflow parsing '1e400'"},
      {"[{\"a\": 1}] x", "bad.json: parse error at line 1, column 12: syntax error while parsing value"},
      {"[{\"a\": \"\xC3\"}]", "bad.json: parse error at line 1, column 10: syntax error while parsing value - "
                                "invalid string: ill-formed UTF-8 byte"},
  };
  for (const Case& c : cases) {
    TJsonDataSet ds;
    try {
      ds.LoadFromText(c.Text, "bad.json");
      ADD_FAILURE() << "no error for: " << c.Text;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.Message.size()), c.Message) << e.what();
    }
  }
  // 64 levels in all (the array, the object and 62 in the value) are read.
  TJsonDataSet deep;
  deep.LoadFromText("[{\"a\": " + std::string(62, '[') + std::string(62, ']') + "}]", "deep.json");
  deep.Open();
  EXPECT_EQ(deep.FieldByName("a").AsString(), std::string(62, '[') + std::string(62, ']'));

  TJsonDataSet empty;
  empty.LoadFromText("[]", "e.json");
  empty.Open();
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.FieldCount(), 0);
}

// An object of many members is read in one pass: every member becomes a field in the
// order of the text, and a member given twice keeps its first place and its last
// value, as with a handful of members.
TEST(JsonDataSet, ObjectWithManyMembers) {
  constexpr int kMembers = 100000;
  std::string text = "[{";
  for (int i = 0; i < kMembers; ++i) text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
  text += "\"k7\": \"seven\"}, {\"k1\": null, \"k99999\": 5}]";
  TJsonDataSet ds;
  ds.LoadFromText(text, "wide.json");
  ds.Open();
  ASSERT_EQ(ds.FieldCount(), kMembers);
  EXPECT_EQ(ds.Fields(0).FieldName(), "k0");
  EXPECT_EQ(ds.Fields(7).FieldName(), "k7");
  EXPECT_EQ(ds.Fields(kMembers - 1).FieldName(), "k99999");
  EXPECT_EQ(ds.FieldByName("k7").DataType(), ftString);
  EXPECT_EQ(ds.FieldByName("k7").AsString(), "seven");
  EXPECT_EQ(ds.FieldByName("k99998").AsInteger(), 99998);
  ds.Next();
  EXPECT_TRUE(ds.FieldByName("k1").IsNull());
  EXPECT_EQ(ds.FieldByName("k99999").AsInteger(), 5);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// In a child process: caps the address space at 200 MB above what the process uses,
// loads the text as JSON data and prints the error it gives.
[[noreturn]] void LoadUnderMemoryCap(const std::string& text) {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (200u << 20);
  const rlimit cap{limit, limit};
  ::setrlimit(RLIMIT_AS, &cap);
  try {
    TJsonDataSet ds;
    ds.LoadFromText(text, "big.json");
    std::fprintf(stderr, "loaded\n");
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  }
  std::fflush(stderr);
  std::_Exit(0);
}

// Data that does not fit in memory ends in an error naming the file, not in a bare
// std::bad_alloc or, as the JSON library's destructor would have it, an abort.
TEST(JsonDataSetDeathTest, DataBeyondMemoryIsAnErrorNamingTheFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string text = "[";
  for (int i = 0; i < 10'000'000; ++i) text += "{},";
  text.back() = ']';
  EXPECT_EXIT(LoadUnderMemoryCap(text), ::testing::ExitedWithCode(0), "big.json: not enough memory to hold its records");
}
#endif

}  // namespace
}  // namespace korvel
