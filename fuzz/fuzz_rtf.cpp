// Arbitrary text through the memo rich-text parser and the rich-text line layout:
// nothing may crash, nothing may escape as an exception, every run must be valid
// output, and the lines laid out must hold every character of the runs that is not
// a space, a line break or another control character.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/uRTFParser.h"
#include "text/uRichTextLayout.h"
#include "text/uRptTextLines.h"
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
    const auto ink = [](const std::string& s) {
      std::string out;
      for (char c : s)
        if (c != ' ') out += c;
      return out;
    };
    std::string expected;
    for (const korvel::TRTFRun& r : runs)
      for (const std::string& line : korvel::SplitTextLines(r.Text)) expected += ink(korvel::WithoutControlChars(line));
    const float width = static_cast<float>(size % 300);
    const auto layout = korvel::LayoutRichText(runs, width, [](const std::string& s, const korvel::TRptFont& f) {
      return korvel::TRptTextMetrics{static_cast<float>(s.size()) * f.Size / 2, 0.8f * f.Size, 0.2f * f.Size};
    });
    std::string set;
    for (const auto& line : layout.Lines)
      for (const auto& piece : line.Pieces) set += ink(piece.Text);
    if (set != expected) std::abort();
  } catch (...) {
    std::abort();  // neither the parser nor the layout may raise
  }
  return 0;
}
