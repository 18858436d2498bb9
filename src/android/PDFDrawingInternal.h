#pragma once

// Helpers shared by the drawing operations of TPDFDrawing.

#include <string>
#include <vector>

#include "android/PDFDrawing.h"
#include "text/uTextLayout.h"

namespace korvel::pdfdrawing {

// A text paint: typeface from the cache, size and colour.
TPaint TextPaint(const std::string& FontName, const std::string& Style, float Size, TAlphaColor Color);
TPaint FillPaint(TAlphaColor Color);
TPaint StrokePaint(TAlphaColor Color, float Width);

// The lines of a wrapped label: the text cut at its line breaks, each paragraph
// filled greedily word by word (words split at every space) into lines no wider than
// Width where the words allow; a first word wider than the box leaves an empty line
// before it. An empty paragraph between breaks is an empty line. A paragraph that
// needs shaping or reordering is broken, shaped and ordered by the text layout
// instead (LaidOutParagraph).
std::vector<TLayoutLine> WrapLines(const TPaint& Paint, const std::string& Text, float Width);

// The lines the text layout gives a paragraph (no line breaks or control characters
// in it) set in the paint's typeface and size, wrapped to Width with Wrap; empty when
// the paragraph needs no shaping or reordering (or the typeface's file cannot be
// laid out), and is then drawn as it is.
std::vector<TLayoutLine> LaidOutParagraph(const TPaint& Paint, const std::string& Paragraph, bool Wrap, float Width);
// One line as it is set: shaped by the layout where it needs it, else plain text.
TLayoutLine SetLine(const TPaint& Paint, const std::string& Line);
// Width of a line set with the paint, in points.
float SetLineWidth(const TPaint& Paint, const TLayoutLine& Line);
// Draws a line with its baseline's left end at (X, Baseline): plain text as text, a
// shaped line run by run as positioned glyphs with their characters.
void DrawSetLine(TPageCanvas& Canvas, const TPaint& Paint, const TLayoutLine& Line, float X, float Baseline);
// The glyphs of a run set at Size with its left end at (X, Baseline).
TGlyphText RunGlyphs(const TGlyphRun& Run, float Size, float X, float Baseline);

// One line fit to be drawn: line breaks and other control characters left out.
std::string OneLine(const std::string& Text);

float RoundHalfEven(float V);

}  // namespace korvel::pdfdrawing
