// statement_to_pdf: a statement of every invoice in an SQLite database, each with its
// lines, for one customer name, written to a PDF file and made once more in memory.
//
//   statement_to_pdf EXAMPLES_DIR OUT.pdf
//
// EXAMPLES_DIR is Korvel's examples/ folder (embed/statement.json, data/shop.db).

#include <korvel/korvel.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: statement_to_pdf EXAMPLES_DIR OUT.pdf\n");
    return 2;
  }
  const std::string examples = argv[1];
  const std::string output = argv[2];
  try {
    // The report definition, loaded once and used for both exports.
    korvel::TReportPage report;
    report.LoadFromFile(examples + "/embed/statement.json");

    // Master and detail: the query of the lines names the current invoice's id as
    // :Invoices.id, bound again each time the engine moves to the first line.
    korvel::TSqliteDataSet invoices;
    invoices.DatabaseFile = examples + "/data/shop.db";
    invoices.SQL = "SELECT id, number, customer, issued FROM invoices ORDER BY id";
    korvel::TSqliteDataSet lines;
    lines.DatabaseFile = invoices.DatabaseFile;
    lines.SQL =
        "SELECT item, quantity, unit_price, quantity * unit_price AS amount "
        "FROM invoice_lines WHERE invoice_id = :Invoices.id ORDER BY line_no";
    lines.MasterLookup = [&](const std::string& name) -> korvel::TDataSet* {
      return name == "Invoices" ? &invoices : nullptr;
    };
    invoices.Open();
    lines.Open();

    korvel::TReportEngine engine;
    engine.SetDataSource("Invoices", &invoices);
    engine.SetDataSource("Lines", &lines);
    engine.SetVariable("Customer", "Korvel Trading Ltd.");
    engine.SetPdfAuthor("Accounts department");

    // To a file: written under a temporary name and renamed when complete.
    engine.ExportPDF(report, output);

    // To memory, for example to answer an HTTP request without a temporary file.
    std::vector<std::uint8_t> pdf;
    engine.ExportPDF(report, pdf);

    std::printf("%d pages, %zu bytes in memory\n", engine.CountReportPages(report), pdf.size());
  } catch (const korvel::Exception& e) {
    // Every error names the file, data source or report element at fault.
    std::fprintf(stderr, "statement_to_pdf: %s\n", e.what());
    return 1;
  }
  return 0;
}
