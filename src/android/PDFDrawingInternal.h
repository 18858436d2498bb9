#pragma once

// Helpers shared by the drawing operations of TPDFDrawing.

#include <string>
#include <vector>

#include "android/PDFDrawing.h"

namespace korvel::pdfdrawing {

// A text paint: typeface from the cache, size and colour.
TPaint TextPaint(const std::string& FontName, const std::string& Style, float Size, TAlphaColor Color);
TPaint FillPaint(TAlphaColor Color);
TPaint StrokePaint(TAlphaColor Color, float Width);

// The lines of a wrapped label: the text cut at its line breaks, each paragraph
// filled greedily word by word (words split at every space) into lines no wider than
// Width where the words allow; a first word wider than the box leaves an empty line
// before it. An empty paragraph between breaks is an empty line.
std::vector<std::string> WrapLines(const TPaint& Paint, const std::string& Text, float Width);

// One line fit to be drawn: line breaks and other control characters left out.
std::string OneLine(const std::string& Text);

float RoundHalfEven(float V);

}  // namespace korvel::pdfdrawing
