#pragma once

// What the font reader needs from the CFF table of an OpenType font: whether the font
// is CID-keyed and, when it is, the CID that its charset gives each glyph. A
// CID-keyed CFF font selects its glyphs by CID, not by glyph index.

#include <cstdint>
#include <string_view>
#include <vector>

namespace korvel {

struct TCFFCharset {
  bool CIDKeyed = false;            // the Top DICT has a ROS entry
  std::vector<std::uint16_t> Cids;  // CID-keyed only: CID by glyph index
};

// Reads the header, the Top DICT and, for a CID-keyed font, the charset of a CFF
// table (a whole CFF font program). Cids gets max(NumGlyphs, 1) entries: glyph 0 is
// CID 0, and so is every glyph the charset does not reach; a predefined charset
// (offset 0 to 2) gives each glyph its own index. Every read is checked against the
// end of the table; a table that cannot be read raises Exception.
TCFFCharset ReadCFFCharset(std::string_view Table, int NumGlyphs);

}  // namespace korvel
