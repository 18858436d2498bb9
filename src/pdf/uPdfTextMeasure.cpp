#include "pdf/uPdfTextMeasure.h"

#include <cmath>

#include "pdf/uPDFFont.h"
#include "text/uShaper.h"
#include "pdf/uPDFVectorWriter.h"
#include "text/uRptTextLines.h"

namespace korvel {

TRptTextMetrics PdfTextRunMetrics(TPDFFont& Font, const std::string& S, float Size) {
  const std::string line = WithoutControlChars(S);
  TRptTextMetrics m;
  if (!line.empty()) {
    const double adv1000 =
        NeedsShaping(line) ? Font.Shaper().Shape(line, ParagraphIsRtl(line)).Advance1000 : Font.TextWidth1000(line);
    m.Width = static_cast<float>(adv1000 / 1000 * Size);
  }
  m.Ascent = static_cast<float>(Font.AscentScaled()) / 1000 * Size;
  m.Descent = std::abs(static_cast<float>(Font.DescentScaled())) / 1000 * Size;
  return m;
}

TPdfTextMeasure::TPdfTextMeasure()
    : FWriter(std::make_unique<TPDFVectorWriter>()), FFonts(std::make_unique<TPDFFontManager>(*FWriter)) {}

TPdfTextMeasure::~TPdfTextMeasure() = default;

TRptTextMetrics TPdfTextMeasure::MeasureTextRun(const std::string& S, const TRptFont& F) {
  std::string resName;
  int objNum = 0;
  return PdfTextRunMetrics(FFonts->GetFont(F.Name, F.Bold, F.Italic, resName, objNum), S, F.Size);
}

}  // namespace korvel
