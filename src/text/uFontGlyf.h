#pragma once

// TrueType outlines: the loca offsets of the glyphs and the components of composite
// glyphs in glyf.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace korvel {

// NumGlyphs + 1 byte offsets into glyf from the loca table (LongFormat: head's
// indexToLocFormat is not 0). Raises Exception when loca is too short.
std::vector<std::uint32_t> ReadLoca(std::string_view Loca, bool LongFormat, int NumGlyphs);

// Raises Exception unless every glyph's data [Offsets[g], Offsets[g + 1]) lies inside
// a glyf table of GlyfLen bytes.
void ValidateGlyphRanges(const std::vector<std::uint32_t>& Offsets, std::size_t GlyfLen);

// Appends the glyph indices a composite glyph at [Start, End) of glyf is built from;
// a simple or empty glyph has none. Components past the end of the glyph are not read.
void AppendComponents(std::string_view Glyf, std::size_t Start, std::size_t End, std::vector<int>& Out);

}  // namespace korvel
