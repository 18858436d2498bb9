// korvel render on a statement: customers in the master band, each customer's
// payments through a flowing subreport whose query reads :Customers.id.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace korvel::test {
namespace {

// A 300 x 200 point page: header, customer band with the indented payments below
// the customer's name, the report's summary, and a footer at the left margin.
const char* const kStatement = R"({"version": "2.0",
  "page": {"width": 300, "height": 200, "margin": 20},
  "bands": [
    {"type": "PageHeader", "height": 16, "elements": [
      {"type": "Label", "left": 0, "top": 0, "width": 130, "height": 14, "text": "Statement [name]",
       "fontName": "Liberation Sans", "fontSize": 9}]},
    {"type": "MasterData", "height": 40, "dataSource": "Customers", "elements": [
      {"type": "Label", "left": 0, "top": 0, "width": 200, "height": 16, "text": "Customer [name]",
       "fontName": "Liberation Sans", "fontSize": 10, "fontBold": true},
      {"type": "Subreport", "left": 120, "top": 18, "width": 130, "height": 16,
       "subReportFile": "payments.json", "subReportFlow": true}]},
    {"type": "Summary", "height": 16, "elements": [
      {"type": "Label", "left": 0, "top": 0, "width": 200, "height": 14, "text": "Customers [COUNT(name)]",
       "fontName": "Liberation Sans", "fontSize": 9}]},
    {"type": "PageFooter", "height": 16, "elements": [
      {"type": "Label", "left": 0, "top": 2, "width": 130, "height": 12, "text": "Footer [PageNo] [name]",
       "fontName": "Liberation Sans", "fontSize": 8}]}
  ]})";

const char* const kPayments = R"({"version": "2.0",
  "page": {"width": 300, "height": 200, "margin": 20},
  "bands": [
    {"type": "MasterData", "height": 16, "dataSource": "Payments", "elements": [
      {"type": "Label", "left": 0, "top": 0, "width": 130, "height": 14, "text": "paid [paid_on] [amount]",
       "fontName": "Liberation Sans", "fontSize": 9}]},
    {"type": "Summary", "height": 16, "elements": [
      {"type": "Label", "left": 0, "top": 0, "width": 130, "height": 14, "text": "total [SUM(amount)]",
       "fontName": "Liberation Sans", "fontSize": 9}]}
  ]})";

TEST(SubreportRecordsCli, StatementPrintsEachCustomersPaymentsBelowTheCustomer) {
  if (!HaveProgram("sqlite3") || !HaveProgram("pdftotext")) GTEST_SKIP() << "sqlite3 and poppler-utils are needed";
  TempDir dir;
  const std::string db = dir.File("shop.db");
  std::string script =
      "CREATE TABLE customers(id INTEGER, name TEXT);"
      "INSERT INTO customers VALUES (1, 'Arden'), (2, 'Brisk'), (3, 'Coral');"
      "CREATE TABLE payments(customer_id INTEGER, paid_on TEXT, amount INTEGER);";
  // Arden pays six times (more than a page holds), Brisk never, Coral twice.
  for (int k = 1; k <= 6; ++k) script += "INSERT INTO payments VALUES (1, 'A" + std::to_string(k) + "', " + std::to_string(k) + ");";
  script += "INSERT INTO payments VALUES (3, 'C1', 40), (3, 'C2', 2);";
  const ProcessResult made = RunProcess({"sqlite3", db, script});
  ASSERT_EQ(made.ExitCode, 0) << made.Err;
  WriteFile(dir.File("statement.json"), kStatement);
  WriteFile(dir.File("payments.json"), kPayments);

  const std::string out = dir.File("statement.pdf");
  const ProcessResult r = RunProcess(
      {KorvelBin(), "render", dir.File("statement.json"), "-o", out, "--quiet", "--data",
       "Customers=sqlite:" + db + ":SELECT id, name FROM customers ORDER BY id", "--data",
       "Payments=sqlite:" + db + ":SELECT paid_on, amount FROM payments WHERE customer_id = :Customers.id ORDER BY paid_on"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;

  // The words in reading order, pages joined.
  const std::string text = RunProcess({"pdftotext", out, "-"}).Out;
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line != "\f") lines.push_back(line[0] == '\f' ? line.substr(1) : line);
    at = end + 1;
  }
  const std::vector<std::string> want = {
      "Statement Arden", "Customer Arden", "paid A1 1",      "paid A2 2",       "paid A3 3",  "paid A4 4",
      "paid A5 5",       "paid A6 6",      "Footer 1 Arden", "Statement Arden", "total 21",   "Customer Brisk",
      "total 0",         "Customer Coral", "paid C1 40",     "paid C2 2",       "total 42",   "Footer 2 Coral",
      "Statement Coral", "Customers 3",    "Footer 3 Coral",
  };
  EXPECT_EQ(lines, want) << text;

  // Page headers and footers stay at the left margin (their text 2 points inside the
  // label) on pages broken inside the subreport, 120 points to the right.
  const std::string boxes = RunProcess({"pdftotext", "-bbox", out, "-"}).Out;
  const std::regex word(R"re(<word xMin="([0-9.]+)"[^>]*>(Statement|Footer)</word>)re");
  int seen = 0;
  for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), word); it != std::sregex_iterator(); ++it) {
    EXPECT_NEAR(std::stod((*it)[1].str()), 22.0, 1.0) << (*it)[2].str();
    ++seen;
  }
  EXPECT_EQ(seen, 6);
}

}  // namespace
}  // namespace korvel::test
