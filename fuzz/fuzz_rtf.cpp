// Arbitrary text through the memo rich-text parser: nothing may crash, nothing may
// escape as an exception, and every run must be valid output.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/uRTFParser.h"
#include "rtl/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const auto runs = korvel::ParseRTFRuns(text, "Default", 10.0f, 0xFF000000u);
    const bool rtf = text.rfind("{\\rtf", 0) == 0;
    for (const korvel::TRTFRun& r : runs) {
      if (r.Text.empty() || r.FontName.empty()) std::abort();
      if (rtf && !(r.FontSize >= 1.0f)) std::abort();
      // RTF runs are built from decoded characters, so they are always valid UTF-8.
      if (rtf && korvel::Utf32ToUtf8(korvel::Utf8ToUtf32(r.Text)) != r.Text) std::abort();
    }
  } catch (...) {
    std::abort();  // the parser must never raise
  }
  return 0;
}
