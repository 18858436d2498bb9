/*
 * Builds a place's text from the untyped context pointer, which must point to a
 * TReportBudgetPlace: the element's 1-based position and type, then the band's position and type,
 * then the page text after ", ". An element without a band adds nothing, and a band not found in
 * Report stays plain "band".
 */
#include "engine/uReportBudgetPlace.h"

namespace korvel {

std::string TReportBudgetPlace::Describe(const void* Context) {
  const auto& p = *static_cast<const TReportBudgetPlace*>(Context);
  std::string text;
  if (p.Band != nullptr && p.Element != nullptr) {
    const auto& elements = p.Band->Elements();
    for (size_t i = 0; i < elements.size(); ++i)
      if (elements[i].get() == p.Element) text = "element " + std::to_string(i + 1);
    if (text.empty()) text = "element";
    if (!p.Element->Name.empty()) text += " \"" + p.Element->Name + "\"";
    // Type codes past the known names fall back to the label name, and band codes of 10 or more
    // fall back to index 0.
    text += std::string(" (") + ElemTypeNames[p.Element->ElemType <= retSubreport ? p.Element->ElemType : retLabel] + ") of ";
  }
  if (p.Band != nullptr) {
    std::string band = "band";
    if (p.Report != nullptr) {
      const auto& bands = p.Report->Bands();
      for (size_t i = 0; i < bands.size(); ++i)
        if (bands[i].get() == p.Band) band += " " + std::to_string(i + 1);
    }
    text += band + " (" + BandTypeNames[p.Band->BandType < 10 ? p.Band->BandType : 0] + ")";
  }
  if (p.Page != nullptr && !p.Page->empty()) text += (text.empty() ? "" : ", ") + *p.Page;
  return text;
}

}  // namespace korvel
