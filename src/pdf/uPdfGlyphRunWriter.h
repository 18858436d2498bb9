#pragma once

// Writing runs of glyphs into a page's content stream so that the text extracts as
// the characters it was drawn for. A glyph's ToUnicode entry is fixed by its first
// unmarked use (TPDFFont::UseGlyph); where a glyph stands for other characters (a
// mirrored bracket, a form shared by a plain and a vowelled letter, .notdef for a
// character the font lacks), and around every cluster that is not one glyph for one
// character, the characters go into a /Span with /ActualText.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/uPDFFont.h"
#include "rtl/Color.h"
#include "text/uShaper.h"

namespace korvel {

// The text-showing operators of Glyphs (left to right as drawn) inside an open text
// object whose font is Font at Size points, from the current text position: TJ
// arrays that move the pen by the glyphs' shaped advances and offsets, the text rise
// of vertical offsets (back to 0 at the end), and the /ActualText spans.
void AppendGlyphRun(std::string& Out, TPDFFont& Font, const std::vector<TShapedGlyph>& Glyphs, float Size);

// The same for a run set glyph by glyph: Hex holds four hex digits a glyph (as
// EncodeText gives them), Marks the glyphs to mark, by ascending position.
void AppendHexRun(std::string& Out, std::string_view Hex, const std::vector<TPdfGlyphMark>& Marks);

// A whole text object drawing Glyphs in the font ResName (Font) at Size points and
// the colour's red, green and blue, from the baseline start (X, Y) in PDF
// coordinates (from the bottom left of the page).
void WriteGlyphRun(std::string& Out, TPDFFont& Font, const std::string& ResName, const std::vector<TShapedGlyph>& Glyphs,
                   float X, float Y, float Size, TAlphaColor Color);

}  // namespace korvel
