// The bundled examples render with their .args files into valid PDFs that show the
// figures of their data.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace korvel::test {
namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

// The arguments of examples/NAME.args: one a line, empty lines and "#" lines skipped.
std::vector<std::string> ExampleArgs(const std::string& name) {
  std::vector<std::string> args;
  std::ifstream in(SourceDir() + "/examples/" + name + ".args");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    args.push_back(line);
  }
  return args;
}

// "12633.35" -> "12,633.35": the %.2n form the examples print.
std::string Money(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  const std::string digits = buf;
  const size_t dot = digits.find('.');
  std::string s;
  for (size_t i = 0; i < dot; ++i) {
    if (i > 0 && (dot - i) % 3 == 0) s += ',';
    s += digits[i];
  }
  return s + digits.substr(dot);
}

class Examples : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("qpdf") || !HaveProgram("pdftotext") || !HaveProgram("env"))
      GTEST_SKIP() << "qpdf, poppler-utils and env are needed";
    // Images in the examples are named relative to the documents folder, which the
    // demo points at examples/; do the same here.
    WriteFile(config.File("user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"" + SourceDir() + "/examples\"\n");
  }

  // Renders examples/NAME.json from the repository's top folder, as make demo does.
  std::string Render(const std::string& name) {
    const std::string pdf = out.File(name + ".pdf");
    std::vector<std::string> argv = {"env",          "-C", SourceDir(), "XDG_CONFIG_HOME=" + config.Path(),
                                     KorvelBin(),    "render", "examples/" + name + ".json",
                                     "-o",           pdf};
    for (const std::string& a : ExampleArgs(name)) argv.push_back(a);
    const ProcessResult r = RunProcess(argv);
    EXPECT_EQ(r.ExitCode, 0) << name << ": " << r.Err;
    const ProcessResult check = RunProcess({"qpdf", "--check", pdf});
    EXPECT_EQ(check.ExitCode, 0) << name << ": " << check.Out << check.Err;
    return pdf;
  }
  std::string Text(const std::string& pdf, int page = 0) {
    std::vector<std::string> argv = {"pdftotext", "-layout"};
    if (page > 0) argv.insert(argv.end(), {"-f", std::to_string(page), "-l", std::to_string(page)});
    argv.insert(argv.end(), {pdf, "-"});
    return RunProcess(argv).Out;
  }

  TempDir config;
  TempDir out;
};

TEST_F(Examples, EveryTopLevelExampleRenders) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(SourceDir() + "/examples")) {
    if (entry.path().extension() != ".json") continue;
    SCOPED_TRACE(entry.path().string());
    const std::string pdf = Render(entry.path().stem().string());
    EXPECT_GT(fs::file_size(pdf), 1000u);
    ++count;
  }
  EXPECT_GE(count, 6);
}

TEST_F(Examples, SalesListingShowsEveryCustomerTotalAndTheGrandTotal) {
  // Totals straight from the data: customer is the first column, amount the last
  // (quoted item names may hold commas, the two outer columns never do).
  std::map<std::string, double> totals;
  std::vector<std::string> order;
  std::ifstream csv(SourceDir() + "/examples/data/sales.csv");
  std::string line;
  std::getline(csv, line);  // header
  double grand = 0;
  int lines = 0;
  while (std::getline(csv, line)) {
    if (line.empty()) continue;
    const std::string customer = line.substr(0, line.find(','));
    const double amount = std::stod(line.substr(line.rfind(',') + 1));
    if (!totals.count(customer)) order.push_back(customer);
    totals[customer] += amount;
    grand += amount;
    ++lines;
  }
  ASSERT_GE(order.size(), 3u);

  const std::string text = Text(Render("sales-listing"));
  size_t at = 0;
  for (const std::string& customer : order) {
    SCOPED_TRACE(customer);
    const size_t header = text.find(customer, at);
    ASSERT_NE(header, std::string::npos);
    const size_t total = text.find("Total: " + Money(totals[customer]), header);
    ASSERT_NE(total, std::string::npos) << "expected " << Money(totals[customer]);
    at = total;
  }
  EXPECT_TRUE(Contains(text.substr(at), "Grand total: " + Money(grand))) << Money(grand);
  EXPECT_EQ(Money(grand), "12,633.35");
  EXPECT_GT(lines, 100);
}

TEST_F(Examples, InvoiceShowsEachInvoiceWithItsOwnTotalOnItsOwnPage) {
  const std::string pdf = Render("invoice");
  const struct {
    const char* number;
    const char* customer;
    const char* total;
  } invoices[] = {{"INV-2026-0101", "Anadolu Gıda A.Ş.", "226.60"},
                  {"INV-2026-0102", "Café Crème SARL", "184.90"},
                  {"INV-2026-0103", "Fjord Seafood AS", "223.40"}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(invoices[i].number);
    const std::string page = Text(pdf, i + 1);
    EXPECT_TRUE(Contains(page, invoices[i].number)) << page;
    EXPECT_TRUE(Contains(page, invoices[i].customer)) << page;
    EXPECT_TRUE(Contains(page, invoices[i].total)) << page;
    EXPECT_TRUE(Contains(page, "Page " + std::to_string(i + 1) + " of 3")) << page;
    for (int j = 0; j < 3; ++j) {
      if (j == i) continue;
      EXPECT_FALSE(Contains(page, invoices[j].total)) << page;
    }
  }
}

TEST_F(Examples, SubreportsLetterAndLabelsShowTheirContent) {
  const std::string subreports = Text(Render("subreports"));
  EXPECT_TRUE(Contains(subreports, "Terms of delivery")) << subreports;
  EXPECT_TRUE(Contains(subreports, "Ege Zeytincilik: 2,680.40")) << subreports;
  EXPECT_TRUE(Contains(subreports, "End of the overview.")) << subreports;

  const std::string letter = Text(Render("letter"));
  EXPECT_TRUE(Contains(letter, "Ayşe Yılmaz")) << letter;
  EXPECT_TRUE(Contains(letter, "Teşekkürler")) << letter;

  const std::string labelsPdf = Render("product-labels");
  const std::string labels = Text(labelsPdf);
  EXPECT_TRUE(Contains(labels, "KV-1001")) << labels;
  EXPECT_TRUE(Contains(labels, "4.75 TL")) << labels;
  EXPECT_TRUE(Contains(labels, "5 901234 123457")) << labels;  // every digit the bars encode
  if (HaveProgram("pdftoppm") && HaveProgram("zbarimg")) {
    ASSERT_EQ(RunProcess({"pdftoppm", "-r", "200", "-f", "1", "-l", "1", "-png", labelsPdf, out.File("labels")})
                  .ExitCode,
              0);
    std::string png;
    for (const auto& e : fs::directory_iterator(out.Path()))
      if (e.path().extension() == ".png") png = e.path().string();
    const ProcessResult scan = RunProcess({"zbarimg", "-q", png});
    EXPECT_TRUE(Contains(scan.Out, "EAN-13:5901234123457")) << scan.Out << scan.Err;
    EXPECT_TRUE(Contains(scan.Out, "QR-Code:https://shop.example.com/p/KV-1001")) << scan.Out;
  }
}

}  // namespace
}  // namespace korvel::test

namespace korvel::test {
namespace {

// The statement example: every customer's pages are numbered from 1 with their own
// count, pages after a customer's first repeat its heading as "(continued)", and the
// balance printed is the one computed from the data.
TEST_F(Examples, StatementNumbersEachCustomersPagesAndShowsTheirBalance) {
  struct TAccount {
    std::string Customer;
    double Debit = 0, Credit = 0;
  };
  std::map<std::string, TAccount> accounts;
  std::vector<std::string> order;
  std::ifstream csv(SourceDir() + "/examples/data/statement.csv");
  std::string line;
  std::getline(csv, line);  // header
  while (std::getline(csv, line)) {
    if (line.empty()) continue;
    // account and customer lead, debit and credit end the line; only the description
    // between them may be quoted.
    const size_t c1 = line.find(','), c2 = line.find(',', c1 + 1);
    const size_t last = line.rfind(','), before = line.rfind(',', last - 1);
    const std::string account = line.substr(0, c1);
    if (!accounts.count(account)) order.push_back(account);
    TAccount& a = accounts[account];
    a.Customer = line.substr(c1 + 1, c2 - c1 - 1);
    a.Debit += std::stod(line.substr(before + 1, last - before - 1));
    a.Credit += std::stod(line.substr(last + 1));
  }
  ASSERT_EQ(order.size(), 5u);

  const std::string pdf = Render("statement");
  const int pages = std::atoi(InfoValue(RunProcess({"pdfinfo", pdf}).Out, "Pages").c_str());
  size_t next = 0;  // the account whose pages come next
  int page = 1;
  while (next < order.size() && page <= pages) {
    const TAccount& a = accounts[order[next]];
    SCOPED_TRACE(a.Customer);
    std::string text = Text(pdf, page);
    ASSERT_TRUE(Contains(text, "Account " + order[next])) << "page " << page;
    const size_t of = text.find("Page 1 of ");
    ASSERT_NE(of, std::string::npos) << "page " << page;
    const int count = std::atoi(text.c_str() + of + 10);
    ASSERT_GE(count, 1);
    for (int n = 2; n <= count; ++n) {
      text = Text(pdf, page + n - 1);
      EXPECT_TRUE(Contains(text, "Page " + std::to_string(n) + " of " + std::to_string(count)));
      EXPECT_TRUE(Contains(text, a.Customer + " (continued)")) << "page " << page + n - 1;
    }
    const double balance = a.Debit - a.Credit;
    const std::string shown = balance < 0 ? "-" + Money(-balance) : Money(balance);
    EXPECT_TRUE(Contains(text, "Balance due: " + shown)) << shown;
    page += count;
    ++next;
  }
  EXPECT_EQ(next, order.size());
  EXPECT_EQ(page, pages + 1);
}

}  // namespace
}  // namespace korvel::test
