// Public calls that take an index: a bad one raises korvel::Exception naming the index
// and the count, as every other error of the library does (never std::out_of_range).

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "WalkTestSupport.h"
#include "data/uDataSourceFactory.h"
#include "data/uMemDataSet.h"
#include "engine/uReportBurst.h"
#include "engine/uReportEngine.h"
#include "rtl/Exception.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

TEST(IndexErrors, ABadIndexRaisesExceptionNamingTheIndexAndTheCount) {
  TMemDataSet items;
  items.SetName("Items");
  items.AddField("Name", ftString, 20);
  items.AddField("Qty", ftInteger);
  const TMemDataSet& constItems = items;

  test::TempDir dir;
  TDataSourceList sources;
  sources.Add("Orders", dir.File("orders.csv"));

  TMemDataSet invoices;
  test::TDetailOf lines(invoices, "InvoiceNo");
  test::FillInvoices(invoices, lines);
  TReportEngine engine;
  engine.SetDataSource("Invoices", &invoices);
  engine.SetDataSource("Lines", &lines);
  auto page = test::LoadFixture("invoices.json");
  TReportBurst burst(engine, *page, "InvoiceNo");
  ASSERT_EQ(burst.Parts().size(), 3u);
  const std::string pdf = dir.File("part.pdf");

  struct Case {
    const char* call;
    std::function<void()> run;
    std::vector<std::string> message;  // parts the message must contain
  };
  const std::vector<Case> cases = {
      {"FieldDefs()[2]", [&] { items.FieldDefs()[2].Size = 1; }, {"Items", "index 2", "(2 field definitions)"}},
      {"FieldDefs()[-1] const", [&] { (void)constItems.FieldDefs()[-1].Name; }, {"index -1", "(2 field definitions)"}},
      {"Name(1)", [&] { (void)sources.Name(1); }, {"Data source index 1", "(1 data sources)"}},
      {"DataSet(-1)", [&] { (void)sources.DataSet(-1); }, {"Data source index -1", "(1 data sources)"}},
      {"burst ExportPDF(3)", [&] { burst.ExportPDF(3, pdf); },
       {"\"InvoiceNo\"", "\"Invoices\"", "part index 3", "(3 parts)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    try {
      c.run();
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      for (const std::string& part : c.message)
        EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what() << "\nlacks: " << part;
    } catch (const std::exception& e) {
      ADD_FAILURE() << "not a korvel::Exception: " << e.what();
    }
  }
  // Nothing was written for the part that does not exist; good indexes still work.
  EXPECT_FALSE(std::filesystem::exists(pdf));
  EXPECT_EQ(items.FieldDefs()[1].Name, "Qty");
  EXPECT_EQ(sources.Name(0), "Orders");
}

}  // namespace
}  // namespace korvel
