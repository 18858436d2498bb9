#pragma once

// The drawing contract every report element is drawn through, whether the target is
// a PDF file or a screen/printer canvas.

#include <string>
#include <vector>

#include "report/uReportDef.h"
#include "rtl/Color.h"
#include "rtl/Geometry.h"
#include "rtl/Export.h"
#include "text/uRptFont.h"

namespace korvel {

class TBitmap;

// A TRptFont with the four fields set from the arguments.
KORVEL_EXPORT TRptFont RptFont(const std::string& Name, float Size, bool Bold, bool Italic);
// The font of an element's text, with the direction of its paragraphs.
KORVEL_EXPORT TRptFont ElementFont(const TReportElement& El);

// True when the alpha byte is 0: such a colour draws nothing.
constexpr bool IsTranspColor(TAlphaColor C) { return (C >> 24) == 0; }

// Drawing surface of one report run. Coordinates are points from the top-left corner
// of the page, Y downward. Holders use it through non-owning pointers or references:
// the code that created the concrete canvas frees it, which is why the destructor is
// not public here (deleting through the interface does not compile).
class IRptCanvas {
 public:
  // Starts a page of the given size; drawing calls up to EndPage belong to it.
  virtual void BeginPage(float WidthPt, float HeightPt) = 0;
  virtual void EndPage() = 0;

  virtual void FillRect(const TRectF& R, TAlphaColor Color) = 0;
  virtual void StrokeRect(const TRectF& R, TAlphaColor Color, float W) = 0;
  virtual void DrawLine(const TPointF& P1, const TPointF& P2, TAlphaColor Color, float W) = 0;
  // Fill first (unless transparent), then outline (unless transparent).
  virtual void DrawRoundRect(const TRectF& R, float Rx, float Ry, TAlphaColor Stroke, TAlphaColor Fill,
                             float W) = 0;
  virtual void DrawEllipse(const TRectF& R, TAlphaColor Stroke, TAlphaColor Fill, float W) = 0;
  // Closed polygon through the points; nothing with fewer than three points.
  virtual void FillPath(const std::vector<TPointF>& Pts, TAlphaColor Color) = 0;
  // Text in the box R, aligned, optionally word-wrapped, clipped to R. Line breaks
  // always start a new line, with or without wrapping, and control characters are
  // never set as glyphs (the rules of text/uRptTextLines.h).
  virtual void DrawText(const std::string& S, const TRectF& R, const TRptFont& F, TRptHorzAlign HA,
                        TRptVertAlign VA, bool WordWrap, TAlphaColor Color) = 0;
  // Width (of the widest line) and height of S as DrawText sets it without wrapping,
  // in points. Valid outside a page too.
  virtual TSizeF MeasureText(const std::string& S, const TRptFont& F) = 0;
  // Height S needs when DrawText wraps it in a box W points wide: the lines are the
  // ones DrawText sets in that box (inner insets included), so a box of this height
  // shows all of them. Valid outside a page too.
  virtual float MeasureWrappedHeight(const std::string& S, float W, const TRptFont& F) = 0;
  // Draws Bmp into R by Mode, clipped to R; nothing when Bmp is null or empty.
  virtual void DrawImage(const TRectF& R, const TBitmap* Bmp, TRptImageScale Mode) = 0;
  // One line of S set from the pen position (X, Baseline): no alignment, no wrapping
  // and no inset, clipped to Clip; control characters are not set. Nothing visible
  // when S is empty or Color is transparent. Laid-out text (rich text) is painted
  // piece by piece this way.
  virtual void DrawTextRun(const std::string& S, float X, float Baseline, const TRptFont& F, TAlphaColor Color,
                           const TRectF& Clip) = 0;
  // Advance of S as DrawTextRun sets it (trailing and leading spaces included) and
  // the ascent and descent of F, in points. Valid outside a page too.
  virtual TRptTextMetrics MeasureTextRun(const std::string& S, const TRptFont& F) = 0;

 protected:
  IRptCanvas() = default;
  IRptCanvas(const IRptCanvas&) = default;
  IRptCanvas& operator=(const IRptCanvas&) = default;
  virtual ~IRptCanvas() = default;
};

}  // namespace korvel
