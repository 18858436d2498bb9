#include "text/uFontCmap.h"

#include "rtl/Exception.h"
#include "text/uFontBytes.h"

namespace korvel {

namespace {

// A subtable is usable only when every array the lookups read lies inside the data.
bool CmapSubtableFits(std::string_view d, std::size_t off, unsigned format) {
  auto fits = [&](std::size_t o, std::size_t n) { return o <= d.size() && n <= d.size() - o; };
  switch (format) {
    case 0:
      return fits(off, 6 + 256);
    case 4: {
      if (!fits(off, 14)) return false;
      const std::size_t segX2 = BEU16(d, off + 6);
      return fits(off, 16 + 4 * segX2);
    }
    case 6: {
      if (!fits(off, 10)) return false;
      const std::size_t count = BEU16(d, off + 8);
      return fits(off, 10 + 2 * count);
    }
    case 12: {
      if (!fits(off, 16)) return false;
      const std::uint64_t groups = BEU32(d, off + 12);
      return groups <= (d.size() - off - 16) / 12;
    }
    default:
      return false;
  }
}

}  // namespace

TCmapSubtable ChooseCmapSubtable(std::string_view Data, std::size_t TableOff, std::size_t TableLen) {
  const std::string_view d = Data;
  const std::string_view t = d.substr(TableOff, TableLen);
  const unsigned numRecords = BEU16(t, 2);
  TCmapSubtable chosen;
  int best = -1;
  for (unsigned i = 0; i < numRecords; ++i) {
    const std::size_t rec = 4 + 8 * static_cast<std::size_t>(i);
    const unsigned platform = BEU16(t, rec);
    const unsigned encoding = BEU16(t, rec + 2);
    const std::uint64_t sub = static_cast<std::uint64_t>(TableOff) + BEU32(t, rec + 4);
    if (sub + 4 > d.size()) continue;
    const unsigned format = BEU16(d, sub);
    if (format != 0 && format != 4 && format != 6 && format != 12) continue;
    if (!CmapSubtableFits(d, sub, format)) continue;
    int score = 0;
    if ((platform == 3 && encoding == 10) || (platform == 0 && encoding >= 4))
      score = 6;
    else if (platform == 3 && encoding == 1)
      score = 5;
    else if (platform == 0)
      score = 4;
    else if (platform == 3 && encoding == 0)
      score = 1;
    if (format == 12) ++score;
    if (score > best) {
      best = score;
      chosen.Offset = sub;
      chosen.Format = static_cast<int>(format);
    }
  }
  if (best < 0) throw Exception("Font: kullanilabilir Unicode cmap yok");
  return chosen;
}

int CmapLookup(std::string_view Data, const TCmapSubtable& Sub, std::uint32_t cp) {
  const std::string_view d = Data;
  const std::size_t o = Sub.Offset;
  switch (Sub.Format) {
    case 0:
      return cp < 256 ? static_cast<unsigned char>(d[o + 6 + cp]) : 0;
    case 4: {
      if (cp >= 65536) return 0;
      const std::size_t segX2 = BEU16(d, o + 6);
      const std::size_t ends = o + 14;
      const std::size_t starts = ends + segX2 + 2;
      const std::size_t deltas = starts + segX2;
      const std::size_t ranges = deltas + segX2;
      for (std::size_t s = 0; s < segX2; s += 2) {
        if (BEU16(d, ends + s) < cp) continue;
        const unsigned start = BEU16(d, starts + s);
        if (cp < start) return 0;
        const unsigned delta = BEU16(d, deltas + s);
        const unsigned rangeOff = BEU16(d, ranges + s);
        if (rangeOff == 0) return static_cast<int>((cp + delta) & 0xFFFF);
        const std::size_t pos = ranges + s + rangeOff + 2 * (cp - start);
        if (pos + 2 > d.size()) return 0;
        const unsigned g = BEU16(d, pos);
        return g == 0 ? 0 : static_cast<int>((g + delta) & 0xFFFF);
      }
      return 0;
    }
    case 6: {
      const std::uint32_t first = BEU16(d, o + 6);
      const std::uint32_t count = BEU16(d, o + 8);
      if (cp < first || cp >= first + count) return 0;
      return BEU16(d, o + 10 + 2 * (cp - first));
    }
    case 12: {
      std::uint64_t lo = 0, hi = BEU32(d, o + 12);
      while (lo < hi) {
        const std::uint64_t mid = (lo + hi) / 2;
        const std::size_t g = o + 16 + 12 * mid;
        const std::uint32_t startChar = BEU32(d, g);
        const std::uint32_t endChar = BEU32(d, g + 4);
        if (cp < startChar) {
          hi = mid;
        } else if (cp > endChar) {
          lo = mid + 1;
        } else {
          const std::uint64_t gid = static_cast<std::uint64_t>(BEU32(d, g + 8)) + (cp - startChar);
          return gid > 0x7FFFFFFF ? 0 : static_cast<int>(gid);
        }
      }
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace korvel
