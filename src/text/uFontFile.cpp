/*
 * Parses a TrueType or OpenType font held in memory. The constructor checks the sfnt version, then
 * checks that every table it will read lies inside the data. It then reads metrics from head,
 * maxp, hhea, OS/2 and post, and the PostScript name. Finally it picks the cmap subtable, locates
 * hmtx, and either reads the CFF charset or checks the glyf ranges. The parse order matters:
 * ParseOS2 overrides the ascent, descent and cap height that ParseHhea set, and the name found by
 * ParseName is only then stripped of spaces. GidOf and the width methods rely on the cmap subtable
 * and hmtx location kept here.
 */
#include "text/uFontFile.h"

#include <algorithm>
#include <cstdio>

#include "rtl/Exception.h"
#include "rtl/Paths.h"
#include "rtl/TextFile.h"
#include "text/uFontCFF.h"
#include "text/uFontGlyf.h"

namespace korvel {

namespace {

// The accepted sfnt versions: two for TrueType outlines and "OTTO" for CFF outlines.
constexpr std::uint32_t kSfntTrueType = 0x00010000;
constexpr std::uint32_t kSfntTrue = 0x74727565;  // "true"
constexpr std::uint32_t kSfntOTTO = 0x4F54544F;  // "OTTO"

}  // namespace

TFontFile::TFontFile(std::string AData, const std::string& ABaseFont, bool ABold, bool AItalic)
    : FData(std::move(AData)), FBold(ABold), FItalic(AItalic) {
  // Twelve bytes hold the offset table, whose version (at 0) and table count (at 4) are read
  // before anything else.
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
  // A PostScript name in the font wins over ABaseFont.
  if (!ParseName()) FBaseFont = ABaseFont;
  std::size_t off = 0, len = 0;
  if (!FindTable("cmap", off, len)) throw Exception("Font: cmap tablosu yok");
  FCmap = ChooseCmapSubtable(FData, off, len);
  if (!FindTable("hmtx", FHmtxOff, len)) throw Exception("Font: hmtx tablosu yok");
  FHmtxLen = len;
  FBaseFont.erase(std::remove(FBaseFont.begin(), FBaseFont.end(), ' '), FBaseFont.end());
  if (FBaseFont.empty()) FBaseFont = "EmbeddedFont";
  // A TrueType font lacking any table a subset needs skips the glyph range check.
  if (FIsCFF)
    ParseCFF();
  else if (HasGlyfOutlines())
    ValidateGlyphRanges(GlyphOffsets(), Table("glyf").size());
}

TFontFile TFontFile::LoadFromFile(const std::string& FileName, const std::string& BaseFont, bool Bold, bool Italic) {
  std::string name = BaseFont;
  if (name.empty()) {
    name = ExtractFileName(FileName);
    const std::string ext = ExtractFileExt(name);
    // Drops as many trailing characters as the extension ExtractFileExt returned.
    name.resize(name.size() - ext.size());
  }
  std::string data = ReadRegularFileBytes(FileName, kMaxFileBytes);
  try {
    return TFontFile(std::move(data), name, Bold, Italic);
  } catch (const Exception& e) {
    // Rethrown with the file name appended, so every load error says which file failed.
    throw Exception(std::string(e.what()) + " (" + FileName + ")");
  }
}

// The directory must lie inside the data, and so must every table this code reads
// (other tables are never touched), so later lookups cannot fail.
void TFontFile::ValidateDirectory() const {
  const std::size_t numTables = BEU16(FData, 4);
  // Each table record is 16 bytes after the 12-byte header; 10 tables need 172 bytes.
  if (12 + 16 * numTables > FData.size()) throw Exception("Bozuk font: tablo dizini dosyanin disina tasiyor");
  std::size_t off = 0, len = 0;
  for (const char* tag : {"head", "maxp", "hhea", "OS/2", "post", "name", "cmap", "hmtx", "glyf", "loca", "cvt ",
                          "fpgm", "prep", "CFF "})
    FindTable(tag, off, len);
}

bool TFontFile::FindTable(const char* Tag, std::size_t& Offset, std::size_t& Length) const {
  const std::string_view d = FData;
  const unsigned numTables = BEU16(d, 4);
  for (unsigned i = 0; i < numTables; ++i) {
    const std::size_t rec = 12 + 16 * static_cast<std::size_t>(i);
    // The tag compare covers 4 bytes, so "cvt " and "CFF " keep their trailing space. When a tag
    // repeats, the first record wins.
    if (TagAt(d, rec) != std::string_view(Tag, 4)) continue;
    const std::uint32_t off = BEU32(d, rec + 8);
    const std::uint32_t len = BEU32(d, rec + 12);
    // The check is written as len > size - off so that off + len cannot overflow.
    if (off > d.size() || len > d.size() - off)
      throw Exception(std::string("Bozuk font: ") + Tag + " tablosu dosyanin disina tasiyor");
    Offset = off;
    Length = len;
    return true;
  }
  return false;
}

std::string_view TFontFile::Table(const char* Tag, bool Required, const char* Missing) const {
  std::size_t off = 0, len = 0;
  if (!FindTable(Tag, off, len)) {
    if (Required) throw Exception(Missing);
    return {};
  }
  return std::string_view(FData).substr(off, len);
}

void TFontFile::ParseHead() {
  const std::string_view t = Table("head", true, "Font: head tablosu yok");
  // 54 bytes cover every head field read here, including indexToLocFormat at 50, which
  // GlyphOffsets reads.
  if (t.size() < 54) throw Exception("Bozuk font: head tablosu kisa");
  const int upm = BEU16(t, 18);
  // A zero unitsPerEm keeps the default of 1000, so Scale never divides by zero.
  if (upm != 0) FUnitsPerEm = upm;
  FXMin = BEI16(t, 36);
  FYMin = BEI16(t, 38);
  FXMax = BEI16(t, 40);
  FYMax = BEI16(t, 42);
  const unsigned macStyle = BEU16(t, 44);
  // The style bits can only turn on bold or italic, never clear what was asked for.
  if (macStyle & 1) FBold = true;
  if (macStyle & 2) FItalic = true;
}

void TFontFile::ParseMaxp() {
  const std::string_view t = Table("maxp", true, "Font: maxp tablosu yok");
  FNumGlyphs = BEU16(t, 4);
}

void TFontFile::ParseHhea() {
  const std::string_view t = Table("hhea", true, "Font: hhea tablosu yok");
  FAscent = BEI16(t, 4);
  FDescent = BEI16(t, 6);
  FNumHMetrics = BEU16(t, 34);
  // Until OS/2 version 2 or later supplies a cap height, it is taken as 70% of the ascent: an
  // ascent of 1900 gives 1330.
  FCapHeight = RoundHalfEven(FAscent * 0.7);
}

void TFontFile::ParseOS2() {
  const std::string_view t = Table("OS/2");
  if (t.empty()) return;
  const unsigned version = BEU16(t, 0);
  if (t.size() >= 78) {
    const unsigned winAscent = BEU16(t, 74);
    const unsigned winDescent = BEU16(t, 76);
    if (winAscent != 0) FAscent = static_cast<int>(winAscent);
    // Stored negative, like hhea's descent: a winDescent of 500 becomes -500.
    if (winDescent != 0) FDescent = -static_cast<int>(winDescent);
  }
  if (version >= 2 && t.size() >= 90) {
    const int capHeight = BEI16(t, 88);
    if (capHeight != 0) FCapHeight = capHeight;
  }
}

void TFontFile::ParsePost() {
  const std::string_view t = Table("post");
  if (t.empty()) return;
  const auto fixed = static_cast<std::int32_t>(BEU32(t, 4));
  // italicAngle is 16.16 fixed point: 0xFFF40000 reads as -786432, which gives -12.0 degrees.
  FItalicAngle = static_cast<float>(fixed / 65536.0);
}

bool TFontFile::ParseName() {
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
    // Only name ID 6, the PostScript name, is used. String offsets are relative to the table's
    // string storage, which lies inside the table.
    if (nameId != 6) continue;
    const std::size_t start = off + stringOffset + strOff;
    if (start > d.size() || length > d.size() - start) continue;
    // Unicode and Windows records are UTF-16BE; only printable ASCII code units are kept, and a
    // later such record replaces an earlier one. A Macintosh record is used as raw bytes, and only
    // when nothing has been found yet.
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

// The CFF table of an OpenType font: when it is CID-keyed, glyphs are selected by the
// CIDs its charset gives them. A file without one (CFF2 outlines) has none.
void TFontFile::ParseCFF() {
  if (!FindTable("CFF ", FCffOff, FCffLen)) return;
  TCFFCharset charset = ReadCFFCharset(CffTable(), FNumGlyphs);
  // For a font that is not CID-keyed, the charset is dropped, and CodeOf then returns glyph
  // indices unchanged.
  if (charset.CIDKeyed) FGidToCid = std::move(charset.Cids);
}

int TFontFile::GidOf(int CodePoint) const {
  // A negative code point maps straight to glyph 0.
  int g = CodePoint < 0 ? 0 : CmapLookup(FData, FCmap, static_cast<std::uint32_t>(CodePoint));
  // An index the font does not have cannot be drawn (and would not fit the two-byte
  // codes of a PDF content stream): it is the missing glyph.
  if (g < 0 || g >= FNumGlyphs) g = 0;
  return g;
}

int TFontFile::GidWidthFU(int g) const {
  if (FNumHMetrics < 1) return 0;
  // Glyphs past the last long metric share its advance, and negative indices use the first. With 3
  // metrics, glyph 10 reads entry 2 at byte 8.
  const std::size_t idx = static_cast<std::size_t>(std::min(std::max(g, 0), FNumHMetrics - 1));
  const std::size_t pos = 4 * idx;
  // Guards against an hmtx table shorter than numberOfHMetrics implies.
  if (pos + 2 > FHmtxLen) return 0;
  return BEU16(FData, FHmtxOff + pos);
}

// 1229 units in a 2048-unit em gives 600.098, which rounds to 600.
int TFontFile::GidWidth1000(int g) const { return RoundHalfEven(GidWidthFU(g) * 1000.0 / FUnitsPerEm); }

int TFontFile::Scale(int v) const { return RoundHalfEven(v * 1000.0 / FUnitsPerEm); }

bool TFontFile::HasGlyfOutlines() const {
  if (FIsCFF) return false;
  std::size_t o = 0, l = 0;
  for (const char* tag : {"glyf", "loca", "head", "hhea", "maxp", "hmtx"})
    if (!FindTable(tag, o, l)) return false;
  return true;
}

std::vector<std::uint32_t> TFontFile::GlyphOffsets() const {
  // head's indexToLocFormat at offset 50: non-zero means 32-bit loca entries.
  const bool longFormat = BEU16(Table("head"), 50) != 0;
  return ReadLoca(Table("loca"), longFormat, FNumGlyphs);
}

}  // namespace korvel
