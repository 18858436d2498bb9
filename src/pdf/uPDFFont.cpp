#include "pdf/uPDFFont.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "pdf/uPDFShaper.h"
#include "rtl/Exception.h"
#include "rtl/Paths.h"
#include "rtl/TextFile.h"
#include "rtl/Utf8.h"

namespace korvel {

namespace {

constexpr std::uint32_t kSfntTrueType = 0x00010000;
constexpr std::uint32_t kSfntTrue = 0x74727565;  // "true"
constexpr std::uint32_t kSfntOTTO = 0x4F54544F;  // "OTTO"

[[noreturn]] void OutOfRange(std::size_t Off, std::size_t Need, std::size_t Size) {
  throw Exception("Bozuk font: " + std::to_string(Need) + " bayt okuma " + std::to_string(Off) +
                  " konumunda veri sonunu (" + std::to_string(Size) + " bayt) asiyor");
}

void Check(std::string_view Data, std::size_t Off, std::size_t Need) {
  if (Off > Data.size() || Need > Data.size() - Off) OutOfRange(Off, Need, Data.size());
}

// Rounds to the nearest integer, ties to even.
int RoundEven(double v) {
  if (!std::isfinite(v)) return 0;
  v = std::nearbyint(v);
  if (v > 2147483647.0) return 2147483647;
  if (v < -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

std::string Hex4(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFFu);
  return buf;
}

// A code point as ToUnicode writes it: four hex digits, or above U+FFFF the two
// UTF-16 surrogates.
std::string ToUnicodeHex(std::uint32_t cp) {
  if (cp > 0xFFFF && cp <= 0x10FFFF)
    return Hex4(0xD800 + ((cp - 0x10000) >> 10)) + Hex4(0xDC00 + ((cp - 0x10000) & 0x3FF));
  return Hex4(cp);
}

// A PDF name body: characters outside ! .. ~ and the delimiters are written as #XX.
std::string PdfNameBody(const std::string& S) {
  std::string out;
  for (unsigned char c : S) {
    if (c < 0x21 || c > 0x7E || c == '#' || c == '/' || c == '%' || c == '(' || c == ')' || c == '<' || c == '>' ||
        c == '[' || c == ']' || c == '{' || c == '}') {
      char buf[4];
      std::snprintf(buf, sizeof buf, "#%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Six upper-case letters derived from the used glyphs, marking the font as a subset.
std::string SubsetTag(const std::map<int, std::uint32_t>& Used) {
  std::uint64_t h = 1469598103934665603ULL;  // FNV-1a
  for (const auto& [g, cp] : Used) {
    for (std::uint32_t v : {static_cast<std::uint32_t>(g), cp}) {
      for (int i = 0; i < 4; ++i) {
        h ^= (v >> (8 * i)) & 0xFF;
        h *= 1099511628211ULL;
      }
    }
  }
  std::string tag;
  for (int i = 0; i < 6; ++i) {
    tag += static_cast<char>('A' + h % 26);
    h /= 26;
  }
  return tag;
}

}  // namespace

std::uint16_t BEU16(std::string_view Data, std::size_t Off) {
  Check(Data, Off, 2);
  return static_cast<std::uint16_t>((static_cast<unsigned char>(Data[Off]) << 8) |
                                    static_cast<unsigned char>(Data[Off + 1]));
}

std::int16_t BEI16(std::string_view Data, std::size_t Off) { return static_cast<std::int16_t>(BEU16(Data, Off)); }

std::uint32_t BEU32(std::string_view Data, std::size_t Off) {
  Check(Data, Off, 4);
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(Data[Off + i]);
  return v;
}

void PutU16(std::string& Data, std::size_t Off, std::uint16_t V) {
  Check(Data, Off, 2);
  Data[Off] = static_cast<char>(V >> 8);
  Data[Off + 1] = static_cast<char>(V);
}

void PutU32(std::string& Data, std::size_t Off, std::uint32_t V) {
  Check(Data, Off, 4);
  for (int i = 0; i < 4; ++i) Data[Off + i] = static_cast<char>(V >> (24 - 8 * i));
}

std::string TagAt(std::string_view Data, std::size_t Off) {
  Check(Data, Off, 4);
  return std::string(Data.substr(Off, 4));
}

std::uint32_t SfntChecksum(std::string_view Data) {
  std::uint32_t sum = 0;
  std::size_t i = 0;
  for (; i + 4 <= Data.size(); i += 4) sum += BEU32(Data, i);
  if (i < Data.size()) {
    std::uint32_t last = 0;
    for (std::size_t k = 0; k < 4; ++k)
      last = (last << 8) | (i + k < Data.size() ? static_cast<unsigned char>(Data[i + k]) : 0u);
    sum += last;
  }
  return sum;
}

// ---------------------------------------------------------------------------------
// TPDFFont: reading

TPDFFont::~TPDFFont() = default;

TPDFFont::TPDFFont(std::string AFontData, const std::string& ABaseFont, bool ABold, bool AItalic)
    : FData(std::move(AFontData)), FBold(ABold), FItalic(AItalic) {
  if (FData.size() < 12) throw Exception("Gecersiz font: cok kisa");
  const std::uint32_t version = BEU32(FData, 0);
  FIsCFF = version == kSfntOTTO;
  if (version != kSfntTrueType && version != kSfntTrue && version != kSfntOTTO) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", version);
    throw Exception(std::string("Desteklenmeyen font formati (sfnt 0x") + buf + ")");
  }
  ValidateDirectory();
  ParseHead();
  ParseMaxp();
  ParseHhea();
  ParseOS2();
  ParsePost();
  if (!ParseName()) FBaseFont = ABaseFont;
  ChooseCmap();
  std::size_t len = 0;
  if (!FindTable("hmtx", FHmtxOff, len)) throw Exception("Font: hmtx tablosu yok");
  FHmtxLen = len;
  FBaseFont.erase(std::remove(FBaseFont.begin(), FBaseFont.end(), ' '), FBaseFont.end());
  if (FBaseFont.empty()) FBaseFont = "EmbeddedFont";
  if (FIsCFF)
    ParseCFF();
  else
    ValidateGlyphRanges();
}

std::unique_ptr<TPDFFont> TPDFFont::LoadFromFile(const std::string& FileName, const std::string& BaseFont, bool Bold,
                                                 bool Italic) {
  std::string name = BaseFont;
  if (name.empty()) {
    name = ExtractFileName(FileName);
    const std::string ext = ExtractFileExt(name);
    name.resize(name.size() - ext.size());
  }
  std::string data = ReadRegularFileBytes(FileName, kMaxFileBytes);
  try {
    return std::make_unique<TPDFFont>(std::move(data), name, Bold, Italic);
  } catch (const Exception& e) {
    throw Exception(std::string(e.what()) + " (" + FileName + ")");
  }
}

// The directory must lie inside the data, and so must every table this code reads
// (other tables are never touched), so later lookups cannot fail.
void TPDFFont::ValidateDirectory() const {
  const std::size_t numTables = BEU16(FData, 4);
  if (12 + 16 * numTables > FData.size()) throw Exception("Bozuk font: tablo dizini dosyanin disina tasiyor");
  std::size_t off = 0, len = 0;
  for (const char* tag : {"head", "maxp", "hhea", "OS/2", "post", "name", "cmap", "hmtx", "glyf", "loca", "cvt ",
                          "fpgm", "prep", "CFF "})
    FindTable(tag, off, len);
}

bool TPDFFont::FindTable(const char* Tag, std::size_t& Offset, std::size_t& Length) const {
  const std::string_view d = FData;
  const unsigned numTables = BEU16(d, 4);
  for (unsigned i = 0; i < numTables; ++i) {
    const std::size_t rec = 12 + 16 * static_cast<std::size_t>(i);
    if (TagAt(d, rec) != std::string_view(Tag, 4)) continue;
    const std::uint32_t off = BEU32(d, rec + 8);
    const std::uint32_t len = BEU32(d, rec + 12);
    if (off > d.size() || len > d.size() - off)
      throw Exception(std::string("Bozuk font: ") + Tag + " tablosu dosyanin disina tasiyor");
    Offset = off;
    Length = len;
    return true;
  }
  return false;
}

std::string_view TPDFFont::Table(const char* Tag, bool Required, const char* Missing) const {
  std::size_t off = 0, len = 0;
  if (!FindTable(Tag, off, len)) {
    if (Required) throw Exception(Missing);
    return {};
  }
  return std::string_view(FData).substr(off, len);
}

void TPDFFont::ParseHead() {
  const std::string_view t = Table("head", true, "Font: head tablosu yok");
  if (t.size() < 54) throw Exception("Bozuk font: head tablosu kisa");
  const int upm = BEU16(t, 18);
  if (upm != 0) FUnitsPerEm = upm;
  FXMin = BEI16(t, 36);
  FYMin = BEI16(t, 38);
  FXMax = BEI16(t, 40);
  FYMax = BEI16(t, 42);
  const unsigned macStyle = BEU16(t, 44);
  if (macStyle & 1) FBold = true;
  if (macStyle & 2) FItalic = true;
}

void TPDFFont::ParseMaxp() {
  const std::string_view t = Table("maxp", true, "Font: maxp tablosu yok");
  FNumGlyphs = BEU16(t, 4);
}

void TPDFFont::ParseHhea() {
  const std::string_view t = Table("hhea", true, "Font: hhea tablosu yok");
  FAscent = BEI16(t, 4);
  FDescent = BEI16(t, 6);
  FNumHMetrics = BEU16(t, 34);
  FCapHeight = RoundEven(FAscent * 0.7);
}

void TPDFFont::ParseOS2() {
  const std::string_view t = Table("OS/2", false, nullptr);
  if (t.empty()) return;
  const unsigned version = BEU16(t, 0);
  if (t.size() >= 78) {
    const unsigned winAscent = BEU16(t, 74);
    const unsigned winDescent = BEU16(t, 76);
    if (winAscent != 0) FAscent = static_cast<int>(winAscent);
    if (winDescent != 0) FDescent = -static_cast<int>(winDescent);
  }
  if (version >= 2 && t.size() >= 90) {
    const int capHeight = BEI16(t, 88);
    if (capHeight != 0) FCapHeight = capHeight;
  }
}

void TPDFFont::ParsePost() {
  const std::string_view t = Table("post", false, nullptr);
  if (t.empty()) return;
  const auto fixed = static_cast<std::int32_t>(BEU32(t, 4));
  FItalicAngle = static_cast<float>(fixed / 65536.0);
}

bool TPDFFont::ParseName() {
  std::size_t off = 0, len = 0;
  if (!FindTable("name", off, len)) return false;
  const std::string_view d = FData;
  const std::string_view t = d.substr(off, len);
  const unsigned count = BEU16(t, 2);
  const unsigned stringOffset = BEU16(t, 4);
  std::string found;
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t rec = 6 + 12 * static_cast<std::size_t>(i);
    const unsigned platform = BEU16(t, rec);
    const unsigned nameId = BEU16(t, rec + 6);
    const unsigned length = BEU16(t, rec + 8);
    const unsigned strOff = BEU16(t, rec + 10);
    if (nameId != 6) continue;
    const std::size_t start = off + stringOffset + strOff;
    if (start > d.size() || length > d.size() - start) continue;
    if (platform == 3 || platform == 0) {
      std::string s;
      for (std::size_t k = 0; k + 2 <= length; k += 2) {
        const unsigned u = BEU16(d, start + k);
        if (u >= 32 && u <= 126) s += static_cast<char>(u);
      }
      if (!s.empty()) found = s;
    } else if (platform == 1 && found.empty()) {
      found = std::string(d.substr(start, length));
    }
  }
  if (found.empty()) return false;
  FBaseFont = found;
  return true;
}

// A subtable is usable only when every array the lookups read lies inside the data.
static bool CmapSubtableFits(std::string_view d, std::size_t off, unsigned format) {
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

void TPDFFont::ChooseCmap() {
  std::size_t off = 0, len = 0;
  if (!FindTable("cmap", off, len)) throw Exception("Font: cmap tablosu yok");
  const std::string_view d = FData;
  const std::string_view t = d.substr(off, len);
  const unsigned numRecords = BEU16(t, 2);
  int best = -1;
  for (unsigned i = 0; i < numRecords; ++i) {
    const std::size_t rec = 4 + 8 * static_cast<std::size_t>(i);
    const unsigned platform = BEU16(t, rec);
    const unsigned encoding = BEU16(t, rec + 2);
    const std::uint64_t sub = static_cast<std::uint64_t>(off) + BEU32(t, rec + 4);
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
      FCmapOff = sub;
      FCmapFormat = static_cast<int>(format);
    }
  }
  if (best < 0) throw Exception("Font: kullanilabilir Unicode cmap yok");
}

int TPDFFont::CmapLookup(std::uint32_t cp) const {
  const std::string_view d = FData;
  const std::size_t o = FCmapOff;
  switch (FCmapFormat) {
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

int TPDFFont::GidOf(int CodePoint) {
  if (auto it = FCmapCache.find(CodePoint); it != FCmapCache.end()) return it->second;
  int g = CodePoint < 0 ? 0 : CmapLookup(static_cast<std::uint32_t>(CodePoint));
  // An index the font does not have cannot be drawn (and would not fit the two-byte
  // codes of the content stream): it is the missing glyph.
  if (g < 0 || g >= FNumGlyphs) g = 0;
  FCmapCache.emplace(CodePoint, g);
  return g;
}

int TPDFFont::GidWidthFU(int g) const {
  if (FNumHMetrics < 1) return 0;
  const std::size_t idx = static_cast<std::size_t>(std::min(std::max(g, 0), FNumHMetrics - 1));
  const std::size_t pos = 4 * idx;
  if (pos + 2 > FHmtxLen) return 0;
  return BEU16(FData, FHmtxOff + pos);
}

int TPDFFont::GidWidth1000(int g) const { return RoundEven(GidWidthFU(g) * 1000.0 / FUnitsPerEm); }

int TPDFFont::Scale(int v) const { return RoundEven(v * 1000.0 / FUnitsPerEm); }

int TPDFFont::AscentScaled() const { return Scale(FAscent); }

int TPDFFont::DescentScaled() const { return Scale(FDescent); }

std::string TPDFFont::EncodeText(const std::string& S, double& AAdvance1000) {
  static const char kHex[] = "0123456789ABCDEF";
  AAdvance1000 = 0;
  const std::u16string u = Utf8ToUtf16(S);
  std::string out(u.size() * 4, '\0');
  char* p = out.data();
  for (std::size_t i = 0; i < u.size(); ++i) {
    std::uint32_t cp = u[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
      cp = (cp - 0xD800) * 1024 + 0x10000 + (u[i + 1] - 0xDC00u);
      ++i;
    }
    const TGlyphInfo glyph = GlyphOf(cp);
    const int g = glyph.Gid;
    // The used-glyph map only changes when a glyph meets a new code point.
    if (FUsedCp[static_cast<std::size_t>(g)] != cp) {
      FUsedCp[static_cast<std::size_t>(g)] = cp;
      FUsed[g] = cp;
      if (!FUsedText.empty()) FUsedText.erase(g);
    }
    const int code = FGidToCid.empty() ? g : FGidToCid[static_cast<std::size_t>(g)];
    const std::uint32_t v = static_cast<std::uint32_t>(code) & 0xFFFFu;
    p[0] = kHex[v >> 12];
    p[1] = kHex[(v >> 8) & 0xF];
    p[2] = kHex[(v >> 4) & 0xF];
    p[3] = kHex[v & 0xF];
    p += 4;
    AAdvance1000 += glyph.Width1000;
  }
  out.resize(static_cast<std::size_t>(p - out.data()));
  return out;
}

// Glyph index and advance of a code point, from small tables filled on first use;
// the same results as GidOf and GidWidth1000.
TPDFFont::TGlyphInfo TPDFFont::GlyphOf(std::uint32_t cp) {
  if (FUsedCp.empty()) {
    // One entry per glyph index GidOf can return (0 included when the font is empty).
    const std::size_t n = static_cast<std::size_t>(std::max(FNumGlyphs, 1));
    FUsedCp.assign(n, kNoCodePoint);
    FWidthCache.assign(n, -1);
  }
  int g = -1;
  std::int32_t* slot = nullptr;
  if (cp < 0x10000) {
    std::unique_ptr<TGidPage>& page = FGidPages[cp >> 8];
    if (!page) {
      page = std::make_unique<TGidPage>();
      page->fill(-1);
    }
    slot = &(*page)[cp & 0xFF];
    g = *slot;
  }
  if (g < 0) {
    g = GidOf(static_cast<int>(cp));
    if (slot) *slot = g;
  }
  int& w = FWidthCache[static_cast<std::size_t>(g)];
  if (w < 0) w = GidWidth1000(g);
  return {g, w};
}

int TPDFFont::UseShapedGlyph(int g, const std::u32string& Text) {
  if (FUsedCp.empty()) GlyphOf(0);  // sizes the per-glyph tables
  if (g < 0 || static_cast<std::size_t>(g) >= FUsedCp.size()) g = 0;
  const auto at = static_cast<std::size_t>(g);
  if (Text.size() == 1) {
    if (FUsedCp[at] != Text[0]) {
      FUsedCp[at] = Text[0];
      FUsed[g] = Text[0];
      FUsedText.erase(g);
    }
  } else if (!Text.empty()) {
    FUsedCp[at] = kNoCodePoint;
    FUsed[g] = Text[0];
    FUsedText[g] = Text;
  } else if (FUsed.find(g) == FUsed.end()) {
    // A glyph that stands for no character of its own (a piece of a cluster whose
    // characters its other glyphs carry) is extracted as nothing visible.
    FUsed[g] = 0x200B;
  }
  return CodeOf(g);
}

TPDFShaper& TPDFFont::Shaper() {
  if (!FShaper) FShaper = std::make_unique<TPDFShaper>(*this);
  return *FShaper;
}

double TPDFFont::TextWidth1000(const std::string& S) {
  double adv = 0;
  EncodeText(S, adv);
  return adv;
}

// ---------------------------------------------------------------------------------
// TPDFFont: subset and output

bool TPDFFont::CanSubset() const {
  if (FIsCFF) return false;
  std::size_t o = 0, l = 0;
  for (const char* tag : {"glyf", "loca", "head", "hhea", "maxp", "hmtx"})
    if (!FindTable(tag, o, l)) return false;
  return true;
}

// Every glyph's data must lie inside glyf, so that subsetting never reads past it.
void TPDFFont::ValidateGlyphRanges() const {
  if (!CanSubset()) return;
  std::size_t glyfOff = 0, glyfLen = 0;
  FindTable("glyf", glyfOff, glyfLen);
  std::vector<std::uint32_t> offsets;
  ReadLoca(offsets);
  for (std::size_t g = 0; g + 1 < offsets.size(); ++g) {
    if (offsets[g] > offsets[g + 1] || offsets[g + 1] > glyfLen)
      throw Exception("Bozuk font: glif " + std::to_string(g) + " verisi glyf tablosunun disina tasiyor");
  }
}

void TPDFFont::ReadLoca(std::vector<std::uint32_t>& Offsets) const {
  std::size_t headOff = 0, headLen = 0, locaOff = 0, locaLen = 0;
  FindTable("head", headOff, headLen);
  FindTable("loca", locaOff, locaLen);
  const std::string_view loca = std::string_view(FData).substr(locaOff, locaLen);
  const bool longFormat = BEU16(std::string_view(FData).substr(headOff, headLen), 50) != 0;
  const std::size_t n = static_cast<std::size_t>(FNumGlyphs) + 1;
  if (loca.size() < n * (longFormat ? 4 : 2)) throw Exception("Bozuk font: loca tablosu kisa");
  Offsets.resize(n);
  for (std::size_t g = 0; g < n; ++g)
    Offsets[g] = longFormat ? BEU32(loca, 4 * g) : static_cast<std::uint32_t>(BEU16(loca, 2 * g)) * 2;
}

std::string TPDFFont::BuildSubset() const {
  if (IsCIDKeyed()) return FData.substr(FCffOff, FCffLen);
  if (!CanSubset()) return FData;
  const std::string_view d = FData;
  struct TTable {
    std::string Tag;
    std::string Data;
  };
  std::size_t off[6] = {}, len[6] = {};
  const char* required[6] = {"glyf", "loca", "head", "hhea", "maxp", "hmtx"};
  for (int i = 0; i < 6; ++i) FindTable(required[i], off[i], len[i]);
  const std::string_view glyf = d.substr(off[0], len[0]);

  const int n = FNumGlyphs;
  std::vector<std::uint32_t> loca;
  ReadLoca(loca);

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
  while (!stack.empty()) {
    const int g = stack.back();
    stack.pop_back();
    const std::size_t start = loca[static_cast<std::size_t>(g)];
    const std::size_t end = loca[static_cast<std::size_t>(g) + 1];
    if (end - start < 2 || BEI16(glyf, start) >= 0) continue;
    std::size_t pos = start + 10;
    while (pos + 4 <= end) {
      const unsigned flags = BEU16(glyf, pos) & 0xFF;
      const int comp = BEU16(glyf, pos + 2);
      if (comp < n && !keep[static_cast<std::size_t>(comp)]) {
        keep[static_cast<std::size_t>(comp)] = true;
        stack.push_back(comp);
      }
      pos += 4;
      pos += (flags & 0x01) ? 4 : 2;
      if (flags & 0x08)
        pos += 2;
      else if (flags & 0x40)
        pos += 4;
      else if (flags & 0x80)
        pos += 8;
      if (!(flags & 0x20)) break;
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
    if (FindTable(tag, o, l)) tables.push_back({tag, std::string(d.substr(o, l))});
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

std::string TPDFFont::ToUnicodeCMap() const {
  std::string s =
      "/CIDInit /ProcSet findresource begin\n"
      "12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  const std::vector<TUsedCode> entries = UsedCodes();
  for (std::size_t i = 0; i < entries.size(); i += 100) {
    const std::size_t count = std::min<std::size_t>(100, entries.size() - i);
    s += std::to_string(count) + " beginbfchar\n";
    for (std::size_t k = i; k < i + count; ++k) {
      std::string dst;
      const auto text = FUsedText.find(entries[k].Gid);
      if (text == FUsedText.end()) {
        dst = ToUnicodeHex(entries[k].CodePoint);
      } else {
        for (char32_t cp : text->second) dst += ToUnicodeHex(cp);
      }
      s += "<" + Hex4(static_cast<std::uint32_t>(entries[k].Code)) + "> <" + dst + ">\n";
    }
    s += "endbfchar\n";
  }
  s += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return s;
}

std::vector<TPDFFont::TUsedCode> TPDFFont::UsedCodes() const {
  std::vector<TUsedCode> codes;
  codes.reserve(FUsed.size());
  for (const auto& [g, cp] : FUsed) codes.push_back({CodeOf(g), g, cp});
  // Glyph indices are already in order; CIDs need sorting, and a code that two glyphs
  // share (a damaged charset) is listed once.
  if (IsCIDKeyed()) {
    std::stable_sort(codes.begin(), codes.end(),
                     [](const TUsedCode& a, const TUsedCode& b) { return a.Code < b.Code; });
    codes.erase(std::unique(codes.begin(), codes.end(),
                            [](const TUsedCode& a, const TUsedCode& b) { return a.Code == b.Code; }),
                codes.end());
  }
  return codes;
}

int TPDFFont::EmitTo(TPDFVectorWriter& W) {
  const std::string subset = BuildSubset();
  // A TrueType subset carries a six-letter tag in its name, as readers expect.
  const bool isSubset = CanSubset();
  const std::string name = (isSubset ? SubsetTag(FUsed) + "+" : std::string()) + PdfNameBody(FBaseFont);

  // A CID-keyed CFF goes in bare (readers disagree on how to key an OpenType-wrapped
  // one); any other CFF font goes in as the whole OpenType file.
  const int fileObj = !FIsCFF      ? W.AddStreamObjectFlate("/Length1 " + std::to_string(subset.size()), subset)
                      : IsCIDKeyed() ? W.AddStreamObjectFlate("/Subtype /CIDFontType0C", subset)
                                     : W.AddStreamObjectFlate("/Subtype /OpenType", subset);
  const int flags = 32 + (FItalic ? 64 : 0);
  const int descObj = W.AddRawObject(
      "<< /Type /FontDescriptor /FontName /" + name + " /Flags " + std::to_string(flags) + " /FontBBox [" +
      std::to_string(Scale(FXMin)) + " " + std::to_string(Scale(FYMin)) + " " + std::to_string(Scale(FXMax)) + " " +
      std::to_string(Scale(FYMax)) + "]" + " /ItalicAngle " + std::to_string(RoundEven(FItalicAngle)) + " /Ascent " +
      std::to_string(AscentScaled()) + " /Descent " + std::to_string(DescentScaled()) + " /CapHeight " +
      std::to_string(Scale(FCapHeight)) + " /StemV 80" + (FIsCFF ? " /FontFile3 " : " /FontFile2 ") +
      std::to_string(fileObj) + " 0 R >>");
  const int cmapObj = W.AddStreamObjectFlate("", ToUnicodeCMap());
  std::string widths;
  for (const TUsedCode& u : UsedCodes())
    widths += std::to_string(u.Code) + " [" + std::to_string(GidWidth1000(u.Gid)) + "] ";
  const int cidObj = W.AddRawObject(
      "<< /Type /Font /Subtype /" + std::string(FIsCFF ? "CIDFontType0" : "CIDFontType2") + " /BaseFont /" + name +
      " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>" + " /FontDescriptor " +
      std::to_string(descObj) + " 0 R" + (FIsCFF ? "" : " /CIDToGIDMap /Identity") + " /DW 1000 /W [" + widths +
      "] >>");
  const std::string type0 = "<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
                            " /Encoding /Identity-H /DescendantFonts [" + std::to_string(cidObj) +
                            " 0 R] /ToUnicode " + std::to_string(cmapObj) + " 0 R >>";
  if (FObjNum > 0) {
    W.WriteRawObjectAt(FObjNum, type0);
    return FObjNum;
  }
  return W.AddRawObject(type0);
}

}  // namespace korvel
