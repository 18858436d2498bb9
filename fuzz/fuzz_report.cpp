// Report definition text from anywhere through the loader: it either loads or raises
// korvel::Exception (never a crash, another exception or an unbounded allocation),
// and a page that loads can be written out again. The checker that warns about what
// the loader passes over reads the same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "report/uReportDef.h"
#include "report/uReportLint.h"
#include "rtl/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    (void)korvel::LintReportDefinition(text);
  } catch (const korvel::Exception&) {
  }
  korvel::TReportPage page;
  try {
    page.LoadFromString(text);
  } catch (const korvel::Exception&) {
    return 0;
  }
  if (page.SaveToString().empty()) std::abort();
  return 0;
}
