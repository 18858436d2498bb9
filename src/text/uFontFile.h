#pragma once

// A TrueType/OpenType font file as read for measuring, shaping and embedding: the
// table directory, the metrics of head, hhea, maxp, OS/2 and post, the PostScript
// name, the Unicode cmap, the advances of hmtx, and for a CID-keyed CFF font the CID
// of each glyph. Every table that is read is checked to lie inside the file when the
// font is loaded, so later lookups cannot read past it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/uFontBytes.h"
#include "text/uFontCmap.h"

namespace korvel {

class TFontFile {
 public:
  // Parses the font held in AData (the whole file); ABaseFont is the name used when
  // the font carries no PostScript name. ABold and AItalic are the style asked for;
  // the head table's style bits add to them. Raises Exception for a font that
  // cannot be used.
  TFontFile(std::string AData, const std::string& ABaseFont, bool ABold, bool AItalic);

  // Most bytes a font file may have (the largest fonts in use, with every CJK glyph,
  // have about 20 MB).
  static constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;
  // Reads the whole file; an empty BaseFont becomes the file name without folder and
  // extension. Only a regular file of at most kMaxFileBytes is read: a FIFO, a device
  // or a directory raises Exception naming the file at once, and so does a font
  // that cannot be used.
  static TFontFile LoadFromFile(const std::string& FileName, const std::string& BaseFont, bool Bold, bool Italic);

  // Glyph index of a Unicode code point, 0 when the font has none.
  int GidOf(int CodePoint) const;
  // Advance of a glyph in font units and in thousandths of an em.
  int GidWidthFU(int g) const;
  int GidWidth1000(int g) const;
  // A length in font units in thousandths of an em, rounded half to even.
  int Scale(int v) const;

  // The whole file as loaded.
  const std::string& Data() const { return FData; }
  // PostScript name without spaces (or the name given when there is none).
  const std::string& BaseFont() const { return FBaseFont; }
  int UnitsPerEm() const { return FUnitsPerEm; }
  int NumGlyphs() const { return FNumGlyphs; }
  // Ascent and descent (negative) in font units: OS/2's Windows metrics when set,
  // else hhea's.
  int Ascent() const { return FAscent; }
  int Descent() const { return FDescent; }
  int AscentScaled() const { return Scale(FAscent); }
  int DescentScaled() const { return Scale(FDescent); }
  int CapHeightScaled() const { return Scale(FCapHeight); }
  float ItalicAngle() const { return FItalicAngle; }
  // The head table's glyph bounding box in font units.
  int XMin() const { return FXMin; }
  int YMin() const { return FYMin; }
  int XMax() const { return FXMax; }
  int YMax() const { return FYMax; }
  bool Bold() const { return FBold; }
  bool Italic() const { return FItalic; }
  int CmapFormat() const { return FCmap.Format; }

  // CFF outlines ("OTTO" files).
  bool IsCFF() const { return FIsCFF; }
  // CFF outlines whose Top DICT has a ROS entry: glyphs are selected by CID.
  bool IsCIDKeyed() const { return !FGidToCid.empty(); }
  // The glyph's CID in a CID-keyed font, else the glyph index itself.
  int CodeOf(int g) const {
    return FGidToCid.empty() || g < 0 || static_cast<std::size_t>(g) >= FGidToCid.size() ? g : FGidToCid[g];
  }
  // The "CFF " table (empty when there is none).
  std::string_view CffTable() const { return std::string_view(FData).substr(FCffOff, FCffLen); }

  // Offset and length of a table; false when the font has none.
  bool FindTable(const char* Tag, std::size_t& Offset, std::size_t& Length) const;
  // The table's bytes; empty when it is absent and not required (else Missing is raised).
  std::string_view Table(const char* Tag, bool Required = false, const char* Missing = nullptr) const;
  // True when the font has TrueType outlines with every table a subset is built from
  // (glyf, loca, head, hhea, maxp, hmtx).
  bool HasGlyfOutlines() const;
  // The glyphs' byte offsets into glyf (NumGlyphs + 1 entries); only for a font with
  // HasGlyfOutlines.
  std::vector<std::uint32_t> GlyphOffsets() const;

 private:
  void ValidateDirectory() const;
  void ParseHead();
  void ParseMaxp();
  void ParseHhea();
  void ParseOS2();
  void ParsePost();
  bool ParseName();
  void ParseCFF();

  std::string FData;
  std::string FBaseFont;
  int FUnitsPerEm = 1000;
  int FNumGlyphs = 0;
  int FNumHMetrics = 0;
  std::size_t FHmtxOff = 0;
  std::size_t FHmtxLen = 0;
  int FAscent = 0;
  int FDescent = 0;
  int FCapHeight = 0;
  int FXMin = 0, FYMin = 0, FXMax = 0, FYMax = 0;
  float FItalicAngle = 0;
  bool FBold = false;
  bool FItalic = false;
  bool FIsCFF = false;
  std::size_t FCffOff = 0, FCffLen = 0;  // the "CFF " table, when present
  std::vector<std::uint16_t> FGidToCid;  // CID by glyph index; empty unless CID-keyed
  TCmapSubtable FCmap;
};

}  // namespace korvel
