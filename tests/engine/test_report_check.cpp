// What a report's texts, data fields, group conditions and columns read, checked
// without running it: each kind of warning on a small report, and the reports that
// must pass without one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/uReportCheck.h"
#include "report/uReportDef.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

// Builds small report JSON documents from string helpers, loads each into a TReportPage and runs
// CheckReportReferences on it without running the report. Each warning is flattened to text and
// compared with an exact, ordered list. ShopData supplies field lists for two data sources that
// share one field name, plus one variable. An empty TReportCheckData stands for checking without
// any data. The tests cover one case per warning kind, reports that must give no warning with or
// without data, and subreports followed through files placed beside the report.
std::string Report(const std::string& bands) { return R"({"version": "2.0", "bands": [)" + bands + "]}"; }
// Every band is 20 high and always carries dataSource and groupCondition, written as empty strings
// when not given. The elements argument is a comma-separated list of element objects inserted as
// written, so any quote in it must already be JSON-escaped.
std::string Band(const std::string& type, const std::string& source, const std::string& elements,
                 const std::string& group = "") {
  // Two raw strings are joined around each argument, which is why the values need no escaping as
  // long as they contain no quote or backslash.
  return R"({"type": ")" + type + R"(", "height": 20, "dataSource": ")" + source + R"(", "groupCondition": ")" +
         group + R"(", "elements": [)" + elements + "]}";
}
// For example, Label("L", "[custmer]") gives {"type": "Label", "name": "L", "text": "[custmer]"}.
// The text is placed unescaped, so the bracket and brace templates in these tests pass through
// unchanged.
std::string Label(const std::string& name, const std::string& text) {
  return R"({"type": "Label", "name": ")" + name + R"(", "text": ")" + text + R"("})";
}

// An empty report path is passed, so a relative subreport name is looked for exactly as given, as
// the "looked for no-such-sub.json" case expects. Each warning's file is dropped and only "Where:
// Message" is kept, in the order the check returns them.
std::vector<std::string> Warnings(const std::string& json, const TReportCheckData& data) {
  TReportPage page;
  page.LoadFromString(json);
  std::vector<std::string> out;
  for (const TReportCheckWarning& w : CheckReportReferences(page, "", data)) out.push_back(w.Where + ": " + w.Message);
  return out;
}

// Orders and their Lines both have "amount".
TReportCheckData ShopData() {
  // "amount" sits in both Orders and Lines so the ambiguity cases have a name to disagree on.
  // "unit price" contains a blank for the data-field case, and Recipient is the only variable.
  TReportCheckData d;
  d.Fields["Orders"] = {"id", "customer", "amount", "unit price"};
  d.Fields["Lines"] = {"order_id", "item", "amount"};
  d.Variables = {"Recipient"};
  return d;
}

// Character positions in the messages count from 1. In "Dear [custmer]", the c of custmer is the
// seventh character, and the name inside "[Orders.amout]" starts at character 2.
TEST(ReportCheck, EachKindOfWarning) {
  const TReportCheckData shop = ShopData();
  const TReportCheckData none;
  // This is the shared prefix for warnings about the first element, named "L", of a lone
  // MasterData band.
  const std::string l = "band 1 (MasterData), element 1 \"L\": ";
  const std::string orders = Band("MasterData", "Orders", Label("L", "[custmer]"));
  // Each case keeps together the report, the data it is checked against and every warning it must
  // give, in order.
  const struct {
    std::string Json;
    TReportCheckData Data;
    std::vector<std::string> Expected;
  } cases[] = {
      // Names against the bound data, with the one probably meant.
      {Report(Band("MasterData", "Orders", Label("L", "Dear [custmer]"))), shop,
       {l + "text \"Dear [custmer]\": \"custmer\" at character 7 is no field of the bound data nor a variable "
            "(did you mean \"customer\"?)"}},
      {Report(Band("MasterData", "Orders", Label("L", "[Orders.amout]"))), shop,
       {l + "text \"[Orders.amout]\": \"Orders.amout\" at character 2: data source \"Orders\" has no field "
            "\"amout\" (did you mean \"Orders.amount\"?)"}},
      {Report(Band("MasterData", "Orders", R"({"type": "Label", "name": "L", "dataField": "amout"})")), shop,
       {l + "dataField \"amout\": \"amout\" at character 1 is no field of the bound data nor a variable (did you "
            "mean \"amount\"?)"}},
      {Report(Band("MasterData", "Orders", Label("L", "[SUM(amout)]"))), shop,
       {l + "text \"[SUM(amout)]\": SUM(amout) at character 6: \"amout\" is no field of the bound data (did you "
            "mean \"amount\"?): it gives 0"}},
      {Report(Band("GroupHeader", "Orders", "", "custmer") + "," + Band("MasterData", "Orders", "")), shop,
       {"band 1 (GroupHeader): groupCondition \"custmer\": \"custmer\" at character 1 is no field of \"Orders\", "
        "the data source of its master band, nor a variable (did you mean \"customer\"?): it reads nothing"}},
      {Report(Band("GroupHeader", "Orders", "", "Orders.customer") + "," + Band("MasterData", "Orders", "")), none,
       {"band 1 (GroupHeader): groupCondition \"Orders.customer\": \"Orders.customer\" at character 1: a group "
        "condition reads the fields of its master band's data source by their bare names (\"customer\"): this "
        "reads nothing"}},
      {Report(Band("PageBody", "", R"j({"type": "Table", "name": "T", "dataField": "Lines", "cols": 2,
                                      "colFields": ["item", "FORMAT('%.2n', amout)"]})j")),
       shop,
       {"band 1 (PageBody), element 1 \"T\": column 2 \"FORMAT('%.2n', amout)\": \"amout\" at character 16 is no "
        "field of \"Lines\", the table's data source, nor a variable (did you mean \"amount\"?)"}},
      {Report(Band("Title", "", Label("L", "{Recipent}"))), shop,
       {"band 1 (Title), element 1 \"L\": text \"{Recipent}\" names no variable (did you mean \"Recipient\"?): it "
        "prints as written"}},
      // Functions, argument counts and syntax, with data or without.
      {Report(Band("MasterData", "", Label("L", "[FORMATT('%.2n', amount)]"))), none,
       {l + "text \"[FORMATT('%.2n', amount)]\": unknown function \"FORMATT\" at character 2: it gives nothing "
            "(did you mean \"FORMAT\"?)"}},
      {Report(Band("MasterData", "", Label("L", "[IIF(amount > 1, 'big')] [ROUND(1, 2, 3)]"))), none,
       {l + "text \"[IIF(amount > 1, 'big')] [ROUND(1, 2, 3)]\": IIF at character 2 takes 3 arguments, not 2: the "
            "missing ones read as their defaults",
        l + "text \"[IIF(amount > 1, 'big')] [ROUND(1, 2, 3)]\": ROUND at character 27 takes 1 to 2 arguments, "
            "not 3: the extra ones are ignored"}},
      {Report(Band("MasterData", "", Label("L", "Total: [ROUND(amount, 2]"))), none,
       {l + "text \"Total: [ROUND(amount, 2]\": the bracket \"(\" at character 14 is not closed"}},
      {Report(Band("MasterData", "", Label("L", "Total: [amount"))), none,
       {l + "text \"Total: [amount\": the \"[\" at character 8 has no \"]\" after it: the rest of the text prints "
            "as written"}},
      {Report(Band("MasterData", "", Label("L", "[unit price] [amount *] [a == b]"))), none,
       {l + "text \"[unit price] [amount *] [a == b]\": \"price\" at character 7 is not read: the expression ends "
            "before it",
        l + "text \"[unit price] [amount *] [a == b]\": a value is expected at character 23, not the end of the "
            "text",
        l + "text \"[unit price] [amount *] [a == b]\": a value is expected at character 29, not \"=\""}},
      {Report(Band("MasterData", "", Label("L", "[COUNT(*)] [SUM(amount * 2)] [SUM()]"))), none,
       {l + "text \"[COUNT(*)] [SUM(amount * 2)] [SUM()]\": COUNT expects a field name at character 8, not \"*\" "
            "(COUNT() counts the records)",
        l + "text \"[COUNT(*)] [SUM(amount * 2)] [SUM()]\": SUM takes one field name, not an expression: \"*\" at "
            "character 24 after \"amount\" is read outside it",
        l + "text \"[COUNT(*)] [SUM(amount * 2)] [SUM()]\": SUM() at character 31 names no field: it gives 0"}},
      {Report(Band("MasterData", "", Label("L", "[FORMAT('%.2n, amount)]"))), none,
       {l + "text \"[FORMAT('%.2n, amount)]\": the quote \"'\" at character 9 is not closed: the rest of the text "
            "is read as one string"}},
      {Report(Band("MasterData", "", R"({"type": "Label", "name": "L", "dataField": "Orders.amount +"})")), none,
       {l + "dataField \"Orders.amount +\": a value is expected at character 16, not the end of the text"}},
      // Files and bands that never print.
      {Report(Band("PageBody", "", R"({"type": "Subreport", "name": "S", "subReportFile": "no-such-sub.json"})")),
       none,
       {"band 1 (PageBody), element 1 \"S\": subreport \"no-such-sub.json\" is not found (looked for "
        "no-such-sub.json): nothing is drawn"}},
      {Report(Band("GroupHeader", "Orders", "", "customer") + "," + Band("Summary", "", "") + "," +
              Band("MasterData", "Orders", "")),
       none,
       {"band 1 (GroupHeader): no MasterData band follows this group header (only group headers may stand between "
        "them): it never prints"}},
      {Report(Band("MasterData", "Orders", "") + "," + Band("DetailData", "Lines", "") + "," +
              Band("GroupFooter", "", "")),
       none,
       {"band 3 (GroupFooter): this group footer has no group header of its level (band 1 (MasterData) has 0 "
        "group headers before it): it never prints"}},
      {Report(Band("Summary", "", "") + "," + Band("GroupFooter", "", "")), none,
       {"band 2 (GroupFooter): this group footer does not follow a MasterData band and its detail bands: it never "
        "prints"}},
      // One name in master and detail: which source a total reads.
      {Report(Band("MasterData", "Orders", "") + "," + Band("DetailData", "Lines", "") + "," +
              Band("Summary", "", Label("T", "[SUM(amount)]"))),
       shop,
       {"band 3 (Summary), element 1 \"T\": text \"[SUM(amount)]\": SUM(amount) at character 6 is ambiguous: "
        "\"Orders\" and \"Lines\" both have a field \"amount\"; here it reads \"Lines\" (the innermost data source "
        "of this band that has it); write SUM(Lines.amount) to say so"}},
      {Report(Band("MasterData", "Orders", Label("T", "[AVG(amount)]")) + "," + Band("DetailData", "Lines", "")),
       shop,
       {"band 1 (MasterData), element 1 \"T\": text \"[AVG(amount)]\": AVG(amount) at character 6 is ambiguous: "
        "\"Orders\" and \"Lines\" both have a field \"amount\"; here it reads \"Orders\" (the innermost data source "
        "of this band that has it); write AVG(Orders.amount) to say so"}},
  };
  // Every case must match its list exactly, so an extra or missing warning, or one out of order,
  // fails it.
  for (const auto& c : cases) {
    // The cases have no names, so the report JSON is printed with any failure to show which one
    // went wrong.
    SCOPED_TRACE(c.Json);
    EXPECT_EQ(Warnings(c.Json, c.Data), c.Expected);
  }
}

// Each report here must give no warning twice: once against the shop data and once with no data at
// all.
TEST(ReportCheck, WhatReadsRightHasNothingToWarnAbout) {
  const TReportCheckData shop = ShopData();
  const TReportCheckData none;
  // This detail band follows a master band and reads bare item and amount from Lines, along with a
  // master field qualified by its source name.
  const std::string details = "," + Band("DetailData", "Lines", Label("I", "[item] [amount] [Orders.customer]"));
  const std::string cases[] = {
      // Names of the bound data in any letter case, qualified totals, variables and the
      // engine's own names with their aliases.
      Report(Band("MasterData", "Orders", Label("L", "[Customer] [ORDERS.amount] [PageNo] of [totalpages], [Date] "
                                                     "[Time] [DateTime] [RecordNo] [SayfaNo] [Recipient]")) +
             details + "," + Band("Summary", "", Label("T", "[SUM(Lines.amount)] [COUNT()] [SUM(item)]"))),
      Report(Band("Title", "", Label("L", "{PageNo} {Recipient}"))),
      Report(Band("Title", "", Label("L", "{PageNo}"))),
      // A data field naming a field with a blank in it is read as that field.
      Report(Band("MasterData", "Orders", R"({"type": "Label", "name": "L", "dataField": "unit price"})")),
      // A bracket holding only blanks is text.
      Report(Band("Title", "", Label("L", "Tick: [ ] yes"))),
      // Group bands around their master, two levels deep.
      Report(Band("GroupHeader", "Orders", "", "customer") + "," + Band("GroupHeader", "Orders", "", "id") + "," +
             Band("MasterData", "Orders", "") + details + "," + Band("GroupFooter", "", "") + "," +
             Band("GroupFooter", "", Label("G", "[SUM(Orders.amount)]"))),
      // A master without details: nothing is ambiguous.
      Report(Band("MasterData", "Lines", "") + "," + Band("Summary", "", Label("T", "[SUM(amount)]"))),
  };
  for (const std::string& json : cases) {
    SCOPED_TRACE(json);
    // Against the shop data, names such as [Customer] must resolve in any letter case, and the
    // engine's own names (PageNo, Date, RecordNo and the rest) must be known.
    EXPECT_EQ(Warnings(json, shop), std::vector<std::string>{});
    // Without data nothing is resolved.
    EXPECT_EQ(Warnings(json, none), std::vector<std::string>{});
  }
  // Names are not told apart when a data band reads a source that nothing binds.
  TReportCheckData partial;
  // Only Lines is bound. The MasterData band below reads Orders, which has no field list, so
  // [customer] is not reported.
  partial.Fields["Lines"] = {"item"};
  EXPECT_EQ(Warnings(Report(Band("MasterData", "Orders", Label("L", "[customer]"))), partial),
            std::vector<std::string>{});
}

// The warnings here also carry their file, so a problem inside a subreport is reported against the
// subreport's own path.
TEST(ReportCheck, FollowsSubreportsAndNamesTheirFiles) {
  test::TempDir dir;
  // Relative names are found beside the report; each file is read once.
  test::WriteFile(dir.File("lines.json"), Report(Band("MasterData", "Lines", Label("A", "[SUM(amout)]"))));
  test::WriteFile(dir.File("broken.json"), "{\"bands\": [");
  // The same subreport appears twice in one band, yet its misspelt SUM(amout) must be reported
  // only once, because each file is read once.
  const std::string sub = R"({"type": "Subreport", "name": "S", "subReportFile": "lines.json"})";
  const std::string json =
      Report(Band("PageBody", "", sub + "," + sub) + "," +
             Band("PageBody", "", R"({"type": "Subreport", "name": "B", "subReportFile": "broken.json"})"));
  // The page is loaded from the string below. The path passed to the check gives the folder that
  // lines.json and broken.json are found in, and the file that the main report's own warnings
  // name.
  test::WriteFile(dir.File("main.json"), json);
  TReportPage page;
  page.LoadFromString(json);
  std::vector<std::string> got;
  for (const TReportCheckWarning& w : CheckReportReferences(page, dir.File("main.json"), ShopData()))
    got.push_back(w.File + ": " + w.Where + ": " + w.Message);
  // The warnings follow band order: the subreport in band 1 comes first under lines.json, then the
  // failed load in band 2 under main.json. The load message names both the resolved path and the
  // parser's position.
  const std::vector<std::string> expected = {
      dir.File("lines.json") + ": band 1 (MasterData), element 1 \"A\": text \"[SUM(amout)]\": SUM(amout) at "
                               "character 6: \"amout\" is no field of the bound data (did you mean \"amount\"?): it "
                               "gives 0",
      dir.File("main.json") + ": band 2 (PageBody), element 1 \"B\": subreport \"broken.json\" (" +
          dir.File("broken.json") + ") does not load: " + dir.File("broken.json") +
          ", line 1, column 12: Invalid report data: nothing is drawn"};
  // This is compared as one ordered vector, so a warning repeated for the second reference to
  // lines.json would fail the test.
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace korvel
