#include "text/uFontGlyf.h"

#include <string>

#include "rtl/Exception.h"
#include "text/uFontBytes.h"

namespace korvel {

std::vector<std::uint32_t> ReadLoca(std::string_view Loca, bool LongFormat, int NumGlyphs) {
  const std::size_t n = static_cast<std::size_t>(NumGlyphs) + 1;
  if (Loca.size() < n * (LongFormat ? 4 : 2)) throw Exception("Bozuk font: loca tablosu kisa");
  std::vector<std::uint32_t> offsets(n);
  for (std::size_t g = 0; g < n; ++g)
    offsets[g] = LongFormat ? BEU32(Loca, 4 * g) : static_cast<std::uint32_t>(BEU16(Loca, 2 * g)) * 2;
  return offsets;
}

void ValidateGlyphRanges(const std::vector<std::uint32_t>& Offsets, std::size_t GlyfLen) {
  for (std::size_t g = 0; g + 1 < Offsets.size(); ++g) {
    if (Offsets[g] > Offsets[g + 1] || Offsets[g + 1] > GlyfLen)
      throw Exception("Bozuk font: glif " + std::to_string(g) + " verisi glyf tablosunun disina tasiyor");
  }
}

void AppendComponents(std::string_view Glyf, std::size_t Start, std::size_t End, std::vector<int>& Out) {
  // A composite glyph has a negative contour count; its components follow the header.
  if (End - Start < 2 || BEI16(Glyf, Start) >= 0) return;
  std::size_t pos = Start + 10;
  while (pos + 4 <= End) {
    const unsigned flags = BEU16(Glyf, pos) & 0xFF;
    Out.push_back(BEU16(Glyf, pos + 2));
    pos += 4;
    pos += (flags & 0x01) ? 4 : 2;  // arguments are words
    if (flags & 0x08)
      pos += 2;  // one scale
    else if (flags & 0x40)
      pos += 4;  // x and y scales
    else if (flags & 0x80)
      pos += 8;  // two by two matrix
    if (!(flags & 0x20)) break;  // no more components
  }
}

}  // namespace korvel
