#include "pdf/uPdfTextMeasure.h"

#include <cmath>

#include "pdf/uPDFFont.h"
#include "pdf/uPdfTextFace.h"
#include "pdf/uPDFVectorWriter.h"
#include "text/uRptTextLines.h"
#include "text/uTextLayout.h"

namespace korvel {

TRptTextMetrics PdfTextRunMetrics(TTextLayouter& Layouter, ITextFace& Face, TPDFFont& Font, const std::string& S,
                                  float Size, TTextDirection Direction) {
  const std::string line = WithoutControlChars(S);
  TRptTextMetrics m;
  if (!line.empty()) {
    TTextBlockStyle style;
    style.Face = &Face;
    style.Size = Size;
    style.Direction = Direction;
    int adv1000 = 0;
    for (const TLayoutLine& l : Layouter.Layout(line, style)) adv1000 += l.Advance1000;
    m.Width = static_cast<float>(adv1000 / 1000.0 * Size);
  }
  m.Ascent = static_cast<float>(Font.AscentScaled()) / 1000 * Size;
  m.Descent = std::abs(static_cast<float>(Font.DescentScaled())) / 1000 * Size;
  return m;
}

TPdfTextMeasure::TPdfTextMeasure()
    : FWriter(std::make_unique<TPDFVectorWriter>()),
      FFonts(std::make_unique<TPDFFontManager>(*FWriter)),
      FFaces(std::make_unique<TPdfTextFaces>()),
      FLayouter(std::make_unique<TTextLayouter>()) {}

TPdfTextMeasure::~TPdfTextMeasure() = default;

TRptTextMetrics TPdfTextMeasure::MeasureTextRun(const std::string& S, const TRptFont& F) {
  std::string resName;
  int objNum = 0;
  TPDFFont& font = FFonts->GetFont(F.Name, F.Bold, F.Italic, resName, objNum);
  return PdfTextRunMetrics(*FLayouter, FFaces->Of(font), font, S, F.Size, F.Direction);
}

void TPdfTextMeasure::SetResolver(std::function<std::string(const std::string&, bool, bool)> R) {
  FFonts->SetResolver(std::move(R));
}

ITextFace& TPdfTextMeasure::FaceOf(const TRptFont& F, int& Ascent1000, int& Descent1000) {
  std::string resName;
  int objNum = 0;
  TPDFFont& font = FFonts->GetFont(F.Name, F.Bold, F.Italic, resName, objNum);
  Ascent1000 = font.AscentScaled();
  Descent1000 = font.DescentScaled();
  return FFaces->Of(font);
}

}  // namespace korvel
