#pragma once

// Laid-out text measured as the PDF canvas measures it, in the font files that the
// PDF embeds, for canvases that draw elsewhere (the screen and printer canvas): so
// every output breaks rich text into the same lines.

#include <functional>
#include <memory>
#include <string>

#include "rtl/Export.h"
#include "text/uBidi.h"
#include "text/uRptFont.h"

namespace korvel {

class TPDFFont;
class ITextFace;
class TPdfTextFaces;
class TTextLayouter;
class TPDFFontManager;
class TPDFVectorWriter;

// Advance of S laid out as one line (control characters left out, spaces included) and the ascent and descent of Font, at Size points.
TRptTextMetrics PdfTextRunMetrics(TTextLayouter& Layouter, ITextFace& Face, TPDFFont& Font, const std::string& S,
                                  float Size, TTextDirection Direction);

class KORVEL_EXPORT TPdfTextMeasure {
 public:
  TPdfTextMeasure();
  ~TPdfTextMeasure();
  TPdfTextMeasure(const TPdfTextMeasure&) = delete;
  TPdfTextMeasure& operator=(const TPdfTextMeasure&) = delete;

  // What TPdfRptCanvas::MeasureTextRun gives for S in F. Raises Exception like the
  // PDF canvas when no font file at all (not even Arial) can be found.
  TRptTextMetrics MeasureTextRun(const std::string& S, const TRptFont& F);

  // Font files are found through R (the engine's resolver, as the PDF export uses it).
  void SetResolver(std::function<std::string(const std::string& Name, bool Bold, bool Italic)> R);
  // The face the PDF canvas sets F in, with its font's ascent and descent (negative)
  // in thousandths of an em; raises like MeasureTextRun. The face lives as long as
  // this object.
  ITextFace& FaceOf(const TRptFont& F, int& Ascent1000, int& Descent1000);
  // The layout these faces are measured with.
  TTextLayouter& Layouter() { return *FLayouter; }

 private:
  std::unique_ptr<TPDFVectorWriter> FWriter;  // holds nothing; the font manager needs one
  std::unique_ptr<TPDFFontManager> FFonts;
  std::unique_ptr<TPdfTextFaces> FFaces;
  std::unique_ptr<TTextLayouter> FLayouter;
};

}  // namespace korvel
