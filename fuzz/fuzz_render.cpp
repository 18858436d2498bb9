// The whole pipeline on a report from anywhere: the definition is loaded and rendered
// into a PDF in memory, with a small fixed data set as the default data source (and
// under the names "Orders" and "Customers"). The run ends with a document or a
// korvel::Exception (a run budget of kMaxPages pages, two seconds and kMaxMemory bytes
// ends a long one); any other exception, a crash or a hang past libFuzzer's -timeout
// is a fault.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/uMemDataSet.h"
#include "engine/uReportEngine.h"
#include "report/uReportDef.h"
#include "rtl/DateTime.h"
#include "rtl/Exception.h"
#include "rtl/RunBudget.h"

namespace {

constexpr std::uint64_t kMaxPages = 50;
constexpr double kTimeoutSeconds = 2;
constexpr std::uint64_t kMaxMemory = 256u << 20;

void FillOrders(korvel::TMemDataSet& ds) {
  ds.AddField("Id", korvel::ftInteger);
  ds.AddField("Customer", korvel::ftString);
  ds.AddField("Amount", korvel::ftCurrency);
  ds.AddField("Qty", korvel::ftLargeint);
  ds.AddField("Day", korvel::ftDate);
  ds.AddField("Paid", korvel::ftBoolean);
  ds.AddField("Note", korvel::ftString);
  ds.AppendRecord({1, "Anadolu", 10.5, std::int64_t{2}, korvel::Variant::FromDateTime(45352), true,
                   "first line\nsecond line"});
  ds.AppendRecord({2, "Bosphorus", 4.0, korvel::Variant::Null(), korvel::Variant::FromDateTime(45353), false,
                   "{\\rtf1 \\b bold\\b0 text}"});
  ds.AppendRecord({3, "Cappadocia \xC5\x9F\xC4\x9F", -1e6, std::int64_t{-7}, korvel::Variant::Null(),
                   korvel::Variant::Null(), ""});
  ds.AppendRecord({4, "Anadolu", 0.0, std::int64_t{1}, korvel::Variant::FromDateTime(45400), true, "EAN:5901234123457"});
  ds.Open();
}

void FillCustomers(korvel::TMemDataSet& ds) {
  ds.AddField("Name", korvel::ftString);
  ds.AddField("City", korvel::ftString);
  ds.AppendRecord({"Anadolu", "Ankara"});
  ds.AppendRecord({"Bosphorus", "Istanbul"});
  ds.Open();
}

}  // namespace

// fontconfig keeps part of its configuration until the process ends; replaying a
// finding by hand should not report that (fuzz.sh passes scripts/lsan.supp as well).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  korvel::TReportPage page;
  try {
    page.LoadFromString(text);
  } catch (const korvel::Exception&) {
    return 0;
  }
  korvel::TMemDataSet orders, customers;
  FillOrders(orders);
  FillCustomers(customers);
  korvel::TReportEngine engine;
  engine.SetDataSource(&orders);
  engine.SetDataSource("Orders", &orders);
  engine.SetDataSource("Customers", &customers);
  engine.SetVariable("Title", "Fuzz");
  std::vector<std::uint8_t> pdf;
  try {
    korvel::TRunLimits limits;
    limits.MaxPages = kMaxPages;
    limits.TimeoutSeconds = kTimeoutSeconds;
    limits.MaxMemoryBytes = kMaxMemory;
    const korvel::TRunBudgetScope budget(limits);
    engine.ExportPDF(page, pdf);
  } catch (const korvel::Exception&) {
    return 0;
  }
  // A document, when one is made, is a whole PDF file.
  static const std::string head = "%PDF-";
  if (!pdf.empty() && (pdf.size() < 64 || std::string(pdf.begin(), pdf.begin() + 5) != head)) {
    std::fprintf(stderr, "not a PDF document (%zu bytes)\n", pdf.size());
    std::abort();
  }
  return 0;
}
