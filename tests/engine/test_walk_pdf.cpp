// The walk end to end: fixture reports drawn through the PDF canvas in two passes,
// checked with qpdf and poppler's pdftotext.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "WalkTestSupport.h"
#include "data/uMemDataSet.h"
#include "engine/uReportEngine.h"
#include "engine/uReportEngineRun.h"
#include "pdf/uPdfRptCanvas.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

using test::ProcessResult;
using test::RunProcess;

class WalkPdf : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveProgram("qpdf") || !test::HaveProgram("pdftotext")) GTEST_SKIP() << "qpdf and poppler-utils needed";
  }

  // Both passes on a PDF canvas, saved as `name` in the temporary folder.
  std::string Render(TReportEngine& engine, const std::string& fixture, const std::string& name) {
    auto page = test::LoadFixture(fixture);
    engine.SetReportFile("fixtures/" + fixture);
    TPdfRptCanvas canvas;
    TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
    const std::string out = dir.File(name);
    canvas.SaveToFile(out);
    const ProcessResult check = RunProcess({"qpdf", "--check", out});
    EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;
    return out;
  }

  // Text of one page (1-based), with runs of spaces kept as pdftotext lays them out.
  static std::string PageText(const std::string& pdf, int page) {
    const std::string n = std::to_string(page);
    const ProcessResult r = RunProcess({"pdftotext", "-layout", "-f", n, "-l", n, pdf, "-"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    return r.Out;
  }

  static int PageCount(const std::string& pdf) {
    const ProcessResult r = RunProcess({"qpdf", "--show-npages", pdf});
    return r.ExitCode == 0 ? std::stoi(r.Out) : -1;
  }

  test::TempDir dir;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(WalkPdf, GroupedReportShowsTheTotalsOnTheirPages) {
  TMemDataSet sales;
  test::FillSales(sales);
  TReportEngine engine;
  engine.SetDataSource("Sales", &sales);
  const std::string pdf = Render(engine, "grouped.json", "grouped.pdf");
  ASSERT_EQ(PageCount(pdf), 2);

  const std::string p1 = PageText(pdf, 1), p2 = PageText(pdf, 2);
  for (const char* s : {"Sales by region", "Region North", "Subtotal Arden: 30", "Subtotal Brisk: 5",
                        "Total North: 35", "Region South", "City Coral", "Page 1 of 2"})
    EXPECT_TRUE(Has(p1, s)) << s << "\n" << p1;
  for (const char* s : {"Continued from i4", "i5 3", "Subtotal Coral: 10", "Total South: 10",
                        "Grand total 45 in 5 sales", "Page 2 of 2"})
    EXPECT_TRUE(Has(p2, s)) << s << "\n" << p2;
  EXPECT_FALSE(Has(p1, "Continued")) << p1;
  EXPECT_FALSE(Has(p1, "Grand total")) << p1;
  EXPECT_FALSE(Has(p2, "Total North")) << p2;
}

TEST_F(WalkPdf, OrdersReportOnePagePerOrder) {
  TMemDataSet orders, lines;
  test::FillOrders(orders, lines);
  TReportEngine engine;
  engine.SetDataSource("Orders", &orders);
  engine.SetDataSource("Lines", &lines);
  const std::string pdf = Render(engine, "orders.json", "orders.pdf");
  ASSERT_EQ(PageCount(pdf), 3);
  const std::string p1 = PageText(pdf, 1), p2 = PageText(pdf, 2), p3 = PageText(pdf, 3);
  EXPECT_TRUE(Has(p1, "Order 1: short") && Has(p1, "nut x 8") && Has(p1, "Page 1 of 3")) << p1;
  EXPECT_FALSE(Has(p1, "page 1")) << p1;
  EXPECT_TRUE(Has(p2, "Even page 2") && Has(p2, "Order 2:") && Has(p2, "Page 2 of 3")) << p2;
  EXPECT_TRUE(Has(p3, "Odd page 3") && Has(p3, "Order 3: last") && Has(p3, "bolt x 4")) << p3;
  // The grown order shows all three of its lines, and its order lines follow them.
  ASSERT_NE(p2.find("\norder\n"), std::string::npos) << p2;
  EXPECT_LT(p2.find("\norder\n"), p2.find("bolt x 4")) << p2;
}

TEST_F(WalkPdf, InvoiceHeadersNameTheInvoiceOfTheirPage) {
  TMemDataSet invoices;
  test::TDetailOf lines(invoices, "InvoiceNo");
  test::FillInvoices(invoices, lines);
  TReportEngine engine;
  engine.SetDataSource("Invoices", &invoices);
  engine.SetDataSource("Lines", &lines);
  const std::string pdf = Render(engine, "invoices.json", "invoices.pdf");
  ASSERT_EQ(PageCount(pdf), 4);
  const char* const headers[] = {"Invoice 1001", "Invoice 1002", "Invoice 1002", "Invoice 1003"};
  for (int p = 1; p <= 4; ++p) {
    const std::string text = PageText(pdf, p);
    EXPECT_TRUE(Has(text, headers[p - 1])) << p << "\n" << text;
    EXPECT_LT(text.find(headers[p - 1]), text.find("Page " + std::to_string(p) + " of 4")) << p << "\n" << text;
  }
  EXPECT_FALSE(Has(PageText(pdf, 1), "1003")) << PageText(pdf, 1);
  EXPECT_TRUE(Has(PageText(pdf, 3), "Tea glass set 10")) << PageText(pdf, 3);
}

TEST_F(WalkPdf, EveryElementKindAndADataTableOverTwoPages) {
  TMemDataSet sales;
  sales.AddField("Item", ftString, 10);
  sales.AddField("Amount", ftInteger);
  for (int i = 1; i <= 20; ++i) sales.AppendRecord({"item" + std::to_string(i), i * 10});
  sales.Open();
  TReportEngine engine;
  engine.SetDataSource("Sales", &sales);
  const std::string pdf = Render(engine, "elements.json", "elements.pdf");
  ASSERT_EQ(PageCount(pdf), 2);

  const std::string p1 = PageText(pdf, 1), p2 = PageText(pdf, 2);
  for (const char* s : {"Rich", "bold", "red", "serif caf\xC3\xA9", "Edited 2", "Checked box", "Radio choice",
                        "KORVEL", "Pages", "title", "item1", "Amount: 50", "Elements page 1 of 2"})
    EXPECT_TRUE(Has(p1, s)) << s << "\n" << p1;
  EXPECT_FALSE(Has(p1, "item6")) << p1;
  // The second page starts with the header row again.
  for (const char* s : {"Item", "item6", "Amount: 200", "Elements page 2 of 2"})
    EXPECT_TRUE(Has(p2, s)) << s << "\n" << p2;
  EXPECT_LT(p2.find("Item"), p2.find("item6"));
}

// An invoice whose address comes from the database with line breaks, shown in a memo
// and in a label without word wrap, and whose first item description wraps, in 130
// points of 9-point text, to two lines in the full width but to three inside the
// label's insets ("pistachio" alone on the third).
TEST_F(WalkPdf, InvoiceShowsEveryLineOfGrownDescriptionsAndMultiLineAddresses) {
  TMemDataSet invoices, lines;
  invoices.AddField("Number", ftString, 20);
  invoices.AddField("Address", ftString, 80);
  invoices.AppendRecord({"INV-2026-0101", "Atat\xC3\xBCrk Cad. 12\r\n35220 Konak\r\n\xC4\xB0zmir"});
  invoices.Open();
  lines.AddField("Item", ftString, 80);
  lines.AddField("Qty", ftInteger);
  lines.AddField("Amount", ftString, 10);
  lines.AppendRecord({"Turkish delight, rose and lemon, assorted pieces with pistachio", 2, "18.50"});
  lines.AppendRecord({"T\xC3\xBCrk kahvesi 250 g", 1, "7.90"});
  lines.Open();
  TReportEngine engine;
  engine.SetDataSource("Invoices", &invoices);
  engine.SetDataSource("Lines", &lines);

  auto page = test::LoadFixture("invoice-lines.json");
  TPdfRptCanvas canvas;
  TReportEngineRun::Of(engine).RunTwoPasses(*page, canvas);
  const std::string pdf = dir.File("invoice.pdf");
  canvas.SaveToFile(pdf);
  const ProcessResult check = RunProcess({"qpdf", "--check", pdf});
  EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;
  ASSERT_EQ(PageCount(pdf), 1);

  // Rows of the laid-out text, trimmed.
  std::vector<std::string> rows;
  std::istringstream in(PageText(pdf, 1));
  for (std::string row; std::getline(in, row);) {
    row.erase(0, row.find_first_not_of(' '));
    row.erase(row.find_last_not_of(' ') + 1);
    if (!row.empty()) rows.push_back(row);
  }
  const std::string all = PageText(pdf, 1);
  // Each address line stands on its own row, once from the memo and once from the
  // label, and the grown band keeps the label's last line above the items.
  const std::vector<std::string> address = {"Atat\xC3\xBCrk Cad. 12", "35220 Konak", "\xC4\xB0zmir"};
  const std::vector<std::string> expected = {"Invoice INV-2026-0101", address[0], address[1], address[2],
                                             address[0], address[1], address[2]};
  ASSERT_GE(rows.size(), expected.size()) << all;
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 7), expected) << all;
  // Every word of the description, the last one included, and the next item below it.
  for (const char* word : {"Turkish delight, rose and", "lemon, assorted pieces with", "pistachio", "kahvesi"})
    EXPECT_TRUE(Has(all, word)) << word << "\n" << all;
  EXPECT_LT(all.find("pistachio"), all.find("kahvesi")) << all;

  // No line break or other control character was set as a glyph.
  std::string res;
  int obj = 0;
  for (const auto& [gid, cp] : canvas.FontManager().GetFont("Liberation Sans", false, false, res, obj).Used()) {
    EXPECT_NE(gid, 0) << cp;
    EXPECT_GE(cp, 0x20u) << gid;
  }
}

}  // namespace
}  // namespace korvel
