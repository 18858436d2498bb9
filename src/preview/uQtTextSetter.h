#pragma once

// Text for the screen and printer canvas, set exactly as the PDF canvas sets it: the
// same font files (through the PDF font manager), the same layout (line breaks,
// shaping, bidi), the same line positions in the box. The canvas only scales the
// result by its zoom and paints the glyphs with QRawFont at design metrics.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QRawFont>

#include <functional>

#include "draw/uRptCanvas.h"
#include "text/uTextLayout.h"

namespace korvel {

class TPdfTextMeasure;

// A line of a text block placed on the page: pen start and baseline in points.
struct TPlacedTextLine {
  TLayoutLine Line;
  float X = 0;
  float Baseline = 0;
};

// Glyphs of one face of a laid-out line, ready for a QGlyphRun: positions in points
// from the line's pen start on its baseline (y down), and the characters of each
// glyph's cluster (every glyph of a cluster that is not one glyph for one character
// carries all of them).
struct TLineGlyphs {
  ITextFace* Face = nullptr;
  QList<quint32> Ids;
  QList<QPointF> Positions;
  std::vector<float> Advances;  // points
  std::vector<std::u32string> Text;
};

class TQtTextSetter {
 public:
  TQtTextSetter();
  ~TQtTextSetter();
  TQtTextSetter(const TQtTextSetter&) = delete;
  TQtTextSetter& operator=(const TQtTextSetter&) = delete;

  // Where font files are found (the PDF export's resolver); ResolveFontFile without.
  void SetResolver(std::function<std::string(const std::string& Name, bool Bold, bool Italic)> R);

  // Every call below raises Exception when no font file at all (not even Arial) can
  // be found, like the PDF canvas.

  // The lines of DrawText(S, R, F, HA, VA, WordWrap) where the PDF canvas sets them;
  // lines that would start below the box are left out. Face gets the element's face.
  std::vector<TPlacedTextLine> PlaceBlock(const std::string& S, const TRectF& R, const TRptFont& F,
                                          TRptHorzAlign HA, TRptVertAlign VA, bool WordWrap, ITextFace*& Face);
  TSizeF MeasureText(const std::string& S, const TRptFont& F);
  float MeasureWrappedHeight(const std::string& S, float W, const TRptFont& F);
  // A piece of rich text on one line (control characters left out).
  std::vector<TLayoutLine> LayOutRun(const std::string& S, const TRptFont& F, ITextFace*& Face);
  TRptTextMetrics MeasureTextRun(const std::string& S, const TRptFont& F);

  // The glyphs of Line, one entry per stretch in one face, at Size points.
  static std::vector<TLineGlyphs> GlyphsOf(const TLayoutLine& Line, ITextFace& ParagraphFace, float Size);
  // The face's font file as a QRawFont of PixelSize pixels, outlines unhinted;
  // invalid when Qt cannot read the file.
  QRawFont RawFont(ITextFace& Face, double PixelSize);

 private:
  // The face F is set in, with its font's ascent and descent (negative) in
  // thousandths of an em.
  struct TFontUse {
    ITextFace* Face = nullptr;
    int Ascent1000 = 0;
    int Descent1000 = 0;
  };
  TFontUse Use(const TRptFont& F);
  std::vector<TLayoutLine> LayOut(const TFontUse& U, const std::string& S, const TRptFont& F, float BoxW,
                                  bool WordWrap);
  static float LinesHeight(const TFontUse& U, std::size_t Lines, float Size);

  std::unique_ptr<TPdfTextMeasure> FMeasure;  // the PDF's fonts, faces and layout
  std::map<const ITextFace*, QRawFont> FRawFonts;
};

}  // namespace korvel
