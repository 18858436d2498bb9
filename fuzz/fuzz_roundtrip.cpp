// Save-then-reload of a report: whatever loads is written out, read back and written
// again, and both writings must be the same text. A difference means the writer put
// down something the loader reads differently (a field lost or changed on the way).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "report/uReportDef.h"
#include "rtl/Exception.h"

namespace {

void Report(const char* what, const std::string& first, const std::string& second) {
  std::size_t at = 0;
  while (at < first.size() && at < second.size() && first[at] == second[at]) ++at;
  const std::size_t from = at > 80 ? at - 80 : 0;
  std::fprintf(stderr, "%s at byte %zu\n--- first:\n%s\n--- second:\n%s\n", what, at,
               first.substr(from, 200).c_str(), second.substr(from, 200).c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  korvel::TReportPage first;
  try {
    first.LoadFromString(text);
  } catch (const korvel::Exception&) {
    return 0;
  }
  const std::string saved = first.SaveToString();
  korvel::TReportPage second;
  try {
    second.LoadFromString(saved);
  } catch (const korvel::Exception& e) {
    std::fprintf(stderr, "the saved report does not load again: %s\n", e.what());
    std::abort();
  }
  const std::string again = second.SaveToString();
  if (again != saved) Report("save, reload and save differ", saved, again);
  return 0;
}
