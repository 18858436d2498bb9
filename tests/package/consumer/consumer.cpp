// An application that embeds Korvel through its installed headers and library only:
//   consumer REPORT.json OUT.pdf MEMORY.pdf
// binds an in-memory data set and a variable, writes OUT.pdf, makes the same PDF in
// memory (saved to MEMORY.pdf for the test to read) and prints the page count, the
// library version and the checks of a report with a misspelt key and of REPORT.json.

#include <korvel/korvel.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: consumer REPORT.json OUT.pdf MEMORY.pdf\n");
    return 2;
  }
  try {
    korvel::TMemDataSet items;
    items.AddField("Name", korvel::ftString, 40);
    items.AddField("Qty", korvel::ftInteger);
    items.AppendRecord({"Bolt", 12});
    items.AppendRecord({"Nut", 30});
    items.AppendRecord({"Washer", 7});
    items.Open();

    korvel::TReportEngine engine;
    engine.SetDataSource("Items", &items);
    engine.SetVariable("Customer", "ACME");
    engine.ExportPDF(argv[1], argv[2]);

    std::vector<std::uint8_t> pdf;
    engine.ExportPDF(argv[1], pdf);
    std::ofstream(argv[3], std::ios::binary).write(reinterpret_cast<const char*>(pdf.data()),
                                                    static_cast<std::streamsize>(pdf.size()));
    std::printf("memory %s\n", pdf.size() > 1000 ? "ok" : "too small");

    korvel::TReportPage page;
    page.LoadFromFile(argv[1]);
    std::printf("pages %d\n", engine.CountReportPages(page));
    std::printf("korvel %s (headers %s)\n", korvel::LibraryVersion(), KORVEL_VERSION_TEXT);

    // The checks of `korvel check`: a misspelt key is found, with the key meant.
    const std::vector<korvel::TLintWarning> warnings =
        korvel::LintReportDefinition(R"({"version": "2.0", "bands": [{"type": "Title", "heigth": 30}]})");
    for (const korvel::TLintWarning& w : warnings) std::printf("lint %s: %s\n", w.Where.c_str(), w.Message.c_str());
    std::printf("lint file %zu warnings\n", korvel::LintReportFile(argv[1]).size());
  } catch (const korvel::Exception& e) {
    std::fprintf(stderr, "consumer: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "consumer: unexpected error: %s\n", e.what());
    return 1;
  }
  return 0;
}
