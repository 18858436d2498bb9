#pragma once

// Laid-out text measured as the PDF canvas measures it, in the font files that the
// PDF embeds, for canvases that draw elsewhere (the screen and printer canvas): so
// every output breaks rich text into the same lines.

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

 private:
  std::unique_ptr<TPDFVectorWriter> FWriter;  // holds nothing; the font manager needs one
  std::unique_ptr<TPDFFontManager> FFonts;
  std::unique_ptr<TPdfTextFaces> FFaces;
  std::unique_ptr<TTextLayouter> FLayouter;
};

}  // namespace korvel
