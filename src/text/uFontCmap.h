#pragma once

// The Unicode character map of a font: choosing the subtable to read and looking code
// points up in it.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvel {

// One cmap subtable: its offset in the font file and its format (0, 4, 6 or 12).
struct TCmapSubtable {
  std::size_t Offset = 0;
  int Format = 0;
};

// The best Unicode subtable of the cmap table at [TableOff, TableOff + TableLen) of
// the font file Data: full-repertoire Unicode first, then the Basic Multilingual
// Plane, then symbol encodings; format 12 before the others of its kind. Only a
// subtable whose arrays lie wholly inside Data is chosen. Raises Exception when the
// font has none that can be used.
TCmapSubtable ChooseCmapSubtable(std::string_view Data, std::size_t TableOff, std::size_t TableLen);

// Glyph index of a code point in a chosen subtable; 0 when it has none.
int CmapLookup(std::string_view Data, const TCmapSubtable& Sub, std::uint32_t CodePoint);

}  // namespace korvel
