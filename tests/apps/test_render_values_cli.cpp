// korvel render over an invoice whose data has holes: a reference without a value, a
// name shared by the invoice and its lines, a column with cells that are no numbers,
// and an EAN-13 code with its readable digits.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace korvel::test {
namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

const char* const kInvoiceReport = R"({"version": "2.0",
  "page": {"width": 500, "height": 400, "margin": 20},
  "bands": [
    {"type": "MasterData", "dataSource": "Invoice", "height": 90, "elements": [
      {"type": "Label", "left": 0, "top": 0, "width": 260, "height": 20, "fontName": "Liberation Sans",
       "text": "Invoice [number] for [customer], ref [ref]."},
      {"type": "Barcode", "left": 0, "top": 25, "width": 190, "height": 60, "text": "EAN:[ean]",
       "backColor": "#FFFFFFFF"},
      {"type": "QRCode", "left": 300, "top": 0, "width": 90, "height": 90, "text": "[qr]"}]},
    {"type": "DetailData", "dataSource": "Lines", "height": 20, "elements": [
      {"type": "Label", "left": 0, "top": 0, "width": 400, "height": 20, "fontName": "Liberation Sans",
       "text": "[item]: [amount]"}]},
    {"type": "Summary", "height": 20, "elements": [
      {"type": "Label", "left": 0, "top": 0, "width": 460, "height": 20, "fontName": "Liberation Sans",
       "text": "Lines [SUM(amount)] (avg [AVG(amount)], [COUNT(amount)] lines); stated [SUM(Invoice.amount)]; lines again [SUM(Lines.amount)]"}]}
  ]})";

// Each test gets its own TempDir; SetUp writes the report and both data sources into it, and
// Render points the program at those files, so a test only chooses the output path and any extra
// flags.
class RenderValuesCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every text check below reads the PDF through pdftotext, so without it the test skips instead
    // of failing.
    if (!HaveProgram("pdftotext")) GTEST_SKIP() << "poppler-utils are needed";
    WriteFile(dir.File("invoice.json"), kInvoiceReport);
    // The null "ref" and "qr" are the references without a value; "amount" here (1250) shares its
    // name with the Lines column.
    WriteFile(dir.File("invoices.json"),
              R"([{"number": "INV-7", "customer": "Anadolu", "ref": null, "amount": 1250, "ean": "590123412345",
                   "qr": null}])");
    // Row 2 (Coffee) holds "n/a"; the quoted "1,234.50" keeps its comma inside one field; Salt's
    // cell is empty, which draws no warning.
    WriteFile(dir.File("lines.csv"), "item,amount\nTea,10.5\nCoffee,n/a\nOil,\"1,234.50\"\nSalt,\nSpice,3\n");
  }
  ProcessResult Render(const std::string& out, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {KorvelBin(), "render", dir.File("invoice.json"), "-o", out,
                                     "--data", "Invoice=" + dir.File("invoices.json"),
                                     "--data", "Lines=" + dir.File("lines.csv")};
    // Extra flags go after the data sources, so the same two inputs are used with or without them.
    args.insert(args.end(), more.begin(), more.end());
    return RunProcess(args);
  }

  TempDir dir;
};

TEST_F(RenderValuesCli, EmptyValuesTotalsAndCodeDigitsComeOutRight) {
  const std::string out = dir.File("invoice.pdf");
  const ProcessResult r = Render(out);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  // One warning for the column, whatever the number of aggregates and passes.
  EXPECT_EQ(r.Err,
            "korvel render: warning: data source \"Lines\", field \"amount\": row 2 holds \"n/a\", which is not a "
            "number; SUM/AVG/MIN/MAX leave it out\n");
  const std::string text = RunProcess({"pdftotext", out, "-"}).Out;
  // The null ref prints as nothing, leaving the full stop right after "ref ".
  EXPECT_TRUE(Contains(text, "Invoice INV-7 for Anadolu, ref .")) << text;
  EXPECT_TRUE(Contains(text, "Coffee: n/a")) << text;
  EXPECT_TRUE(Contains(text, "Salt:\n")) << text;
  // Only 10.5, 1,234.50 and 3 are numbers: 10.5 + 1234.5 + 3 = 1248, and 1248 / 3 = 416, while
  // COUNT counts all 5 rows; a bare "amount" in the Summary resolves to Lines, and Invoice.amount
  // gives 1250.
  EXPECT_TRUE(Contains(text, "Lines 1248 (avg 416, 5 lines); stated 1250; lines again 1248")) << text;
  // The 12 digits get an EAN-13 check digit: weights 1,3,1,… give 83, and (10 − 3) = 7, grouped as
  // 5 901234 123457.
  EXPECT_TRUE(Contains(text, "5 901234 123457")) << text;
  // No "[" left means every bracketed expression was replaced.
  EXPECT_FALSE(Contains(text, "[")) << text;

  // The bars carry the check digit the line shows; the QR code without a value is not drawn.
  if (HaveProgram("pdftoppm") && HaveProgram("zbarimg")) {
    // With -singlefile the image is written to page.png, with no page-number suffix.
    ASSERT_EQ(RunProcess({"pdftoppm", "-r", "150", "-png", "-singlefile", out, dir.File("page")}).ExitCode, 0);
    const ProcessResult scan = RunProcess({"zbarimg", "-q", dir.File("page.png")});
    EXPECT_EQ(scan.Out, "EAN-13:5901234123457\n") << scan.Err;
  }

  const ProcessResult quiet = Render(dir.File("quiet.pdf"), {"--quiet"});
  ASSERT_EQ(quiet.ExitCode, 0) << quiet.Err;
  // With --quiet the column warning checked above is not printed.
  EXPECT_EQ(quiet.Err, "");
}

}  // namespace
}  // namespace korvel::test
