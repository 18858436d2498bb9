#include <algorithm>
#include <string>
#include <vector>

#include "pdf/uPDFFont.h"
#include "text/uFontGlyf.h"

namespace korvel {

namespace {

constexpr std::uint32_t kSfntTrueType = 0x00010000;

}  // namespace

// A TrueType subset keeps every glyph index in place (the content's codes are glyph
// indices): glyphs not used, and not a component of a used one, are left empty.
std::string TPDFFont::BuildSubset() const {
  const std::string& data = FFile.Data();
  if (IsCIDKeyed()) return std::string(FFile.CffTable());
  if (!CanSubset()) return data;
  const std::string_view d = data;
  struct TTable {
    std::string Tag;
    std::string Data;
  };
  std::size_t off[6] = {}, len[6] = {};
  const char* required[6] = {"glyf", "loca", "head", "hhea", "maxp", "hmtx"};
  for (int i = 0; i < 6; ++i) FFile.FindTable(required[i], off[i], len[i]);
  const std::string_view glyf = d.substr(off[0], len[0]);

  const int n = FFile.NumGlyphs();
  const std::vector<std::uint32_t> loca = FFile.GlyphOffsets();

  std::vector<bool> keep(static_cast<std::size_t>(n), false);
  std::vector<int> stack;
  if (n >= 1) {
    keep[0] = true;
    stack.push_back(0);
  }
  for (const auto& [g, cp] : FUsed) {
    if (g >= 0 && g < n && !keep[static_cast<std::size_t>(g)]) {
      keep[static_cast<std::size_t>(g)] = true;
      stack.push_back(g);
    }
  }
  std::vector<int> components;
  while (!stack.empty()) {
    const int g = stack.back();
    stack.pop_back();
    components.clear();
    AppendComponents(glyf, loca[static_cast<std::size_t>(g)], loca[static_cast<std::size_t>(g) + 1], components);
    for (const int comp : components) {
      if (comp < n && !keep[static_cast<std::size_t>(comp)]) {
        keep[static_cast<std::size_t>(comp)] = true;
        stack.push_back(comp);
      }
    }
  }

  std::string newGlyf;
  std::string newLoca(4 * (static_cast<std::size_t>(n) + 1), '\0');
  for (int g = 0; g < n; ++g) {
    PutU32(newLoca, 4 * static_cast<std::size_t>(g), static_cast<std::uint32_t>(newGlyf.size()));
    if (!keep[static_cast<std::size_t>(g)]) continue;
    const std::size_t start = loca[static_cast<std::size_t>(g)];
    const std::size_t length = loca[static_cast<std::size_t>(g) + 1] - start;
    if (length == 0) continue;
    newGlyf.append(glyf.substr(start, length));
    if (length % 2) newGlyf += '\0';
  }
  PutU32(newLoca, 4 * static_cast<std::size_t>(n), static_cast<std::uint32_t>(newGlyf.size()));

  std::string newHead(d.substr(off[2], len[2]));
  PutU16(newHead, 50, 1);
  PutU32(newHead, 8, 0);

  std::vector<TTable> tables = {
      {"head", newHead},
      {"hhea", std::string(d.substr(off[3], len[3]))},
      {"maxp", std::string(d.substr(off[4], len[4]))},
      {"hmtx", std::string(d.substr(off[5], len[5]))},
      {"loca", newLoca},
      {"glyf", newGlyf},
  };
  for (const char* tag : {"cvt ", "fpgm", "prep"}) {
    std::size_t o = 0, l = 0;
    if (FFile.FindTable(tag, o, l)) tables.push_back({tag, std::string(d.substr(o, l))});
  }
  std::sort(tables.begin(), tables.end(), [](const TTable& a, const TTable& b) { return a.Tag < b.Tag; });

  const std::size_t numTables = tables.size();
  std::size_t pow2 = 1, log2 = 0;
  while (pow2 * 2 <= numTables) {
    pow2 *= 2;
    ++log2;
  }
  std::string out(12 + 16 * numTables, '\0');
  PutU32(out, 0, kSfntTrueType);
  PutU16(out, 4, static_cast<std::uint16_t>(numTables));
  PutU16(out, 6, static_cast<std::uint16_t>(16 * pow2));
  PutU16(out, 8, static_cast<std::uint16_t>(log2));
  PutU16(out, 10, static_cast<std::uint16_t>(numTables * 16 - 16 * pow2));
  std::size_t headPos = 0;
  for (std::size_t i = 0; i < numTables; ++i) {
    const TTable& t = tables[i];
    const std::size_t rec = 12 + 16 * i;
    const std::size_t at = out.size();
    if (t.Tag == "head") headPos = at;
    out.replace(rec, 4, t.Tag);
    PutU32(out, rec + 4, SfntChecksum(t.Data));
    PutU32(out, rec + 8, static_cast<std::uint32_t>(at));
    PutU32(out, rec + 12, static_cast<std::uint32_t>(t.Data.size()));
    out += t.Data;
    while (out.size() % 4) out += '\0';
  }
  PutU32(out, headPos + 8, 0xB1B0AFBAu - SfntChecksum(out));
  return out;
}

}  // namespace korvel
