#include "draw/uRptCanvas.h"

namespace korvel {

TRptFont RptFont(const std::string& Name, float Size, bool Bold, bool Italic) {
  TRptFont f;
  f.Name = Name;
  f.Size = Size;
  f.Bold = Bold;
  f.Italic = Italic;
  return f;
}

TRptFont ElementFont(const TReportElement& El) {
  TRptFont f = RptFont(El.FontName, El.FontSize, El.FontBold, El.FontItalic);
  f.Direction = El.TextDirection == rtdRtl   ? TTextDirection::Rtl
                : El.TextDirection == rtdLtr ? TTextDirection::Ltr
                                             : TTextDirection::Auto;
  return f;
}

}  // namespace korvel
