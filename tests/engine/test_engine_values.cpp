#include <gtest/gtest.h>

#include "RecordingCanvas.h"
#include "WalkTestSupport.h"
#include "data/uCsvDataSet.h"
#include "data/uMemDataSet.h"
#include "engine/uReportEngine.h"
#include "engine/uReportEngineRun.h"
#include "rtl/DateTime.h"

namespace korvel {
namespace {

TReportElement Label(const std::string& text, const std::string& dataField = "") {
  TReportElement e;
  e.Text = text;
  e.DataField = dataField;
  return e;
}

class EngineValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Orders.AddField("Customer", ftString);
    Orders.AddField("Amount", ftCurrency);
    Orders.AddField("Qty", ftInteger);
    Orders.AppendRecord({"Anadolu", 10.5, 2});
    Orders.AppendRecord({"Bosphorus", 4.0, Variant::Null()});
    Orders.Open();
    Header.AddField("Title", ftString);
    Header.AddField("Customer", ftString);
    Header.AppendRecord({"Yearly", "Header customer"});
    Header.Open();
    Engine.SetDataSource("Head", &Header);
    TReportEngineRun::Of(Engine).SetCurrentDS(&Orders);
  }
  TMemDataSet Orders, Header;
  TReportEngine Engine;
};

TEST_F(EngineValuesTest, FieldLookupWithAndWithoutDataSourceName) {
  Variant v;
  EXPECT_TRUE(Engine.ResolveFieldValue("customer", v));  // the data set's own (case-blind) lookup
  EXPECT_EQ(v, Variant("Anadolu"));
  EXPECT_TRUE(Engine.ResolveFieldValue("Head.Customer", v));
  EXPECT_EQ(v, Variant("Header customer"));
  // An unregistered data-source name falls back to the current record's field.
  EXPECT_TRUE(Engine.ResolveFieldValue("Nowhere.Amount", v));
  EXPECT_EQ(v, Variant(10.5));
  EXPECT_FALSE(Engine.ResolveFieldValue("Nowhere.Title", v));
  EXPECT_TRUE(v.IsEmpty());  // cleared before answering
  EXPECT_FALSE(Engine.ResolveFieldValue("Missing", v));
  Orders.Close();
  EXPECT_FALSE(Engine.ResolveFieldValue("Customer", v));  // inactive: no values, no error
  EXPECT_TRUE(Engine.ResolveFieldValue("Head.Title", v));
}

TEST_F(EngineValuesTest, VariableLookupWithFixedNames) {
  Engine.SetVariable("PageNo", "4");
  Engine.SetVariable("TotalPages", "9");
  Engine.SetVariable("Company", "Korvel Ltd");
  TReportEngineRun::Of(Engine).SetRecordNo(17);
  const std::string today = FormatDateTime("dd.mm.yyyy", Now());
  struct Case {
    const char* Name;
    Variant Value;
  };
  const Case cases[] = {
      {"D", today},          {"d", today},          {"Date", today},   {"TARIH", today},
      {"pageno", "4"},       {"SAYFANO", "4"},      {"TotalPages", "9"}, {"toplamsayfa", "9"},
      {"RecordNo", 17},      {"KAYITNO", 17},       {"Company", "Korvel Ltd"},
  };
  for (const Case& c : cases) {
    Variant v;
    EXPECT_TRUE(Engine.ResolveVarValue(c.Name, v)) << c.Name;
    EXPECT_EQ(v, c.Value) << c.Name;
  }
  Variant v;
  EXPECT_TRUE(Engine.ResolveVarValue("Time", v));
  EXPECT_EQ(v.ToString().size(), 5u);
  EXPECT_FALSE(Engine.ResolveVarValue("company", v));  // stored variables match exactly
  Engine.ClearVariables();
  EXPECT_TRUE(Engine.ResolveVarValue("PageNo", v));
  EXPECT_EQ(v, Variant(""));
}

TEST_F(EngineValuesTest, ResolveTextRules) {
  Engine.SetVariable("PageNo", "3");
  Engine.SetVariable("Greeting", "Hello");
  struct Case {
    const char* Text;
    const char* DataField;
    const char* Expected;
  };
  const Case cases[] = {
      {"", "Customer", "Anadolu"},                    // field of the current data set
      {"", "Amount", "10.5"},
      {"", "Head.Title", "Yearly"},                   // data-source name and field
      {"", "Nowhere.Customer", "Anadolu"},            // unknown source: the current record
      {"", "Qty * 2", "4"},                           // not a field: an expression
      {"", "NoSuchThing", ""},                        // Null shows as nothing
      {"{PageNo}", "", "3"},                          // a variable between braces
      {"{Greeting}", "", "Hello"},
      {"{Unknown}", "", "{Unknown}"},                 // handed to EvalText unchanged
      {"Page [PageNo] of [TotalPages]", "", "Page 3 of "},
      {"[Customer]: [Amount]", "", "Anadolu: 10.5"},
      {"Total [SUM(Amount)]", "", "Total 0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Engine.ResolveText(Label(c.Text, c.DataField)), c.Expected) << c.Text << " / " << c.DataField;

  // Without an active current data set a data field without a dot is not read.
  TReportEngineRun::Of(Engine).SetCurrentDS(nullptr);
  EXPECT_EQ(Engine.ResolveText(Label("[Greeting]!", "Customer")), "Hello!");
  EXPECT_EQ(Engine.ResolveCellText(""), "");
  EXPECT_EQ(Engine.ResolveCellText("[Head.Title] [Greeting]"), "Yearly Hello");
}

TEST_F(EngineValuesTest, GroupValueUsesOnlyTheDataSetAndStoredVariables) {
  Engine.SetVariable("Suffix", "-x");
  Engine.SetVariable("PageNo", "2");
  EXPECT_EQ(Engine.EvalGroupValue("Customer", &Orders), "Anadolu");
  EXPECT_EQ(Engine.EvalGroupValue("customer", &Orders), "Anadolu");
  EXPECT_EQ(Engine.EvalGroupValue("Customer + Suffix", &Orders), "Anadolu-x");
  EXPECT_EQ(Engine.EvalGroupValue("COPY(Customer, 1, 3)", &Orders), "Ana");
  EXPECT_EQ(Engine.EvalGroupValue("Head.Title", &Orders), "");   // no data-source names here
  EXPECT_EQ(Engine.EvalGroupValue("Date", &Orders), "");         // no fixed names either
  EXPECT_EQ(Engine.EvalGroupValue("PageNo", &Orders), "2");      // stored variable, exact name
  EXPECT_EQ(Engine.EvalGroupValue("", &Orders), "");
  EXPECT_EQ(Engine.EvalGroupValue("Customer", nullptr), "");
  Orders.Next();
  EXPECT_EQ(Engine.EvalGroupValue("Qty", &Orders), "");  // null field
  Orders.Close();
  EXPECT_EQ(Engine.EvalGroupValue("Customer", &Orders), "");
}

TEST(EngineValues, MembershipListWithTwoDigitYearsDateComparisonAndTotals) {
  // Joining dates were exported as MM/dd/yy text, expiry dates as ISO dates; the report
  // writes the totals' field names in another letter case than the file's header.
  const TFixedNowScope clock(EncodeDate(2026, 6, 1) + 0.5);
  TCsvDataSet members;
  members.FileName = "members.csv";
  members.Open();
  TReportEngine engine;
  engine.SetDataSource("Members", &members);
  auto page = test::LoadFixture("members.json");
  test::TRecordingCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  EXPECT_EQ(canvas.Texts(), (std::vector<std::string>{
                                "Ayla Demir since 1985: current",
                                "Bora Kaya since 2004: lapsed",
                                "Cem Arslan since 1999: current",  // expires today
                                "Fees 295.5 from 3 members, 3 renewals",
                            }));
}

}  // namespace
}  // namespace korvel
