#pragma once

// TrueType/OpenType fonts for PDF output: glyph lookup, widths, text encoding as glyph
// indices, glyph subsets embedded as Type0/Identity-H fonts with a ToUnicode map; and
// the per-document font manager that loads each family and style once.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pdf/uPDFVectorWriter.h"
#include "rtl/Export.h"

namespace korvel {

class TPDFShaper;

// Big-endian readers and writers over font bytes. The readers raise Exception when the
// value does not lie wholly inside the data.
std::uint16_t BEU16(std::string_view Data, std::size_t Off);
std::int16_t BEI16(std::string_view Data, std::size_t Off);
std::uint32_t BEU32(std::string_view Data, std::size_t Off);
void PutU16(std::string& Data, std::size_t Off, std::uint16_t V);
void PutU32(std::string& Data, std::size_t Off, std::uint32_t V);
// Four-character table tag at Off.
std::string TagAt(std::string_view Data, std::size_t Off);
// Sum of the big-endian 32-bit words, a partial last word padded with zeros.
std::uint32_t SfntChecksum(std::string_view Data);

class TPDFFont {
 public:
  // Parses the font held in AFontData (the whole file); ABaseFont is the name used
  // when the font carries no PostScript name. Raises Exception for a font that cannot
  // be used.
  TPDFFont(std::string AFontData, const std::string& ABaseFont, bool ABold, bool AItalic);
  ~TPDFFont();
  // Most bytes a font file may have (the largest fonts in use, with every CJK glyph,
  // have about 20 MB).
  static constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;
  // Reads the whole file; an empty BaseFont becomes the file name without folder and
  // extension. Only a regular file of at most kMaxFileBytes is read: a FIFO, a device
  // or a directory raises Exception naming the file at once.
  static std::unique_ptr<TPDFFont> LoadFromFile(const std::string& FileName, const std::string& BaseFont,
                                                bool Bold, bool Italic);

  // Glyph index of a Unicode code point, 0 when the font has none.
  int GidOf(int CodePoint);
  // The text as character codes, four upper-case hex digits each: the glyph indices,
  // or for a CID-keyed CFF font the glyphs' CIDs. AAdvance1000 gets the advance in
  // thousandths of an em. Every glyph is recorded as used.
  std::string EncodeText(const std::string& S, double& AAdvance1000);
  // Advance of S in thousandths of an em (records the glyphs as used too).
  double TextWidth1000(const std::string& S);
  // Records a glyph chosen by shaping as used, standing for the characters Text in
  // ToUnicode (the last text recorded for a glyph wins, as in EncodeText); returns
  // its character code.
  int UseShapedGlyph(int g, const std::u32string& Text);
  // The shaper over this font's bytes, created on first use.
  TPDFShaper& Shaper();
  // The whole font file as loaded.
  const std::string& Data() const { return FData; }
  int AscentScaled() const;
  int DescentScaled() const;
  // Writes the font objects; returns the object number of the Type0 dictionary.
  int EmitTo(TPDFVectorWriter& W);
  // The bytes to embed: a TrueType subset keeping glyph indices, the CFF table of a
  // CID-keyed OpenType font (a bare CFF program, which every reader keys by CID), or
  // the whole file.
  std::string BuildSubset() const;

  const std::string& BaseFont() const { return FBaseFont; }
  int UnitsPerEm() const { return FUnitsPerEm; }
  int ObjNum() const { return FObjNum; }
  void SetObjNum(int V) { FObjNum = V; }

  int NumGlyphs() const { return FNumGlyphs; }
  bool IsCFF() const { return FIsCFF; }
  // CFF outlines whose Top DICT has a ROS entry: text is written as CIDs.
  bool IsCIDKeyed() const { return !FGidToCid.empty(); }
  // The character code that stands for a glyph in the content, /W and ToUnicode.
  int CodeOf(int g) const {
    return FGidToCid.empty() || g < 0 || static_cast<std::size_t>(g) >= FGidToCid.size() ? g : FGidToCid[g];
  }
  bool Bold() const { return FBold; }
  bool Italic() const { return FItalic; }
  int CmapFormat() const { return FCmapFormat; }
  int CapHeightScaled() const { return Scale(FCapHeight); }
  float ItalicAngle() const { return FItalicAngle; }
  // Advance of a glyph in thousandths of an em.
  int GidWidth1000(int g) const;
  // Glyph index -> the code point last encoded with it.
  const std::map<int, std::uint32_t>& Used() const { return FUsed; }

 private:
  void ValidateDirectory() const;
  bool FindTable(const char* Tag, std::size_t& Offset, std::size_t& Length) const;
  // The table's bytes; empty when it is absent and not required (else Missing is raised).
  std::string_view Table(const char* Tag, bool Required, const char* Missing) const;
  // True when the tables a TrueType subset is built from are all present.
  bool CanSubset() const;
  void ReadLoca(std::vector<std::uint32_t>& Offsets) const;
  void ValidateGlyphRanges() const;
  void ParseHead();
  void ParseMaxp();
  void ParseHhea();
  void ParseOS2();
  void ParsePost();
  bool ParseName();
  void ChooseCmap();
  void ParseCFF();
  int CmapLookup(std::uint32_t cp) const;
  int GidWidthFU(int g) const;
  int Scale(int v) const;
  std::string ToUnicodeCMap() const;
  // The used glyphs by ascending character code: code, glyph index, code point.
  struct TUsedCode {
    int Code;
    int Gid;
    std::uint32_t CodePoint;
  };
  std::vector<TUsedCode> UsedCodes() const;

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
  std::size_t FCmapOff = 0;
  int FCmapFormat = 0;
  std::unordered_map<int, int> FCmapCache;
  std::map<int, std::uint32_t> FUsed;
  // Look-up tables of EncodeText: glyph index by code point for the Basic
  // Multilingual Plane in pages of 256 (-1: not looked up yet), advance by glyph
  // index (-1: not computed yet), and the code point each glyph holds in FUsed.
  struct TGlyphInfo {
    int Gid;
    int Width1000;
  };
  using TGidPage = std::array<std::int32_t, 256>;
  static constexpr std::uint32_t kNoCodePoint = 0xFFFFFFFFu;
  TGlyphInfo GlyphOf(std::uint32_t cp);
  std::array<std::unique_ptr<TGidPage>, 256> FGidPages;
  std::vector<int> FWidthCache;
  std::vector<std::uint32_t> FUsedCp;
  // Glyphs whose ToUnicode entry is more than one character (ligatures and other
  // clusters from shaping): glyph index -> the characters.
  std::map<int, std::u32string> FUsedText;
  std::unique_ptr<TPDFShaper> FShaper;
  int FObjNum = 0;
};

// One loaded font of a document with its page resource name and reserved object.
class TPDFFontEntry {
 public:
  std::unique_ptr<TPDFFont> Font;
  std::string ResName;
  int ObjNum = 0;
};

// Full path of the best matching font file on this machine, or "" when none.
// (Exported for the korvel program.)
KORVEL_EXPORT std::string ResolveFontFile(const std::string& Name, bool Bold, bool Italic);

// Loads each family and style once per document and writes them all at the end.
class TPDFFontManager {
 public:
  // Finds the file for a family and style; "" when there is none.
  using TFontResolver = std::function<std::string(const std::string& Name, bool Bold, bool Italic)>;

  explicit TPDFFontManager(TPDFVectorWriter& AWriter);
  ~TPDFFontManager();
  TPDFFontManager(const TPDFFontManager&) = delete;
  TPDFFontManager& operator=(const TPDFFontManager&) = delete;

  // Cache key: lower-case name, "|", then bold and italic as -1 (true) or 0 (false).
  static std::string KeyOf(const std::string& Name, bool Bold, bool Italic);
  // The font for this family and style, loaded on first use. A font that cannot be
  // found or loaded is replaced by regular Arial; when Arial fails too, the error is
  // raised.
  TPDFFont& GetFont(const std::string& Name, bool Bold, bool Italic, std::string& ResName, int& ObjNum);
  // Writes every font into the document; later calls do nothing.
  void EmitAll();

  // Replaces ResolveFontFile (for tests and embedding applications).
  void SetResolver(TFontResolver R) { FResolver = std::move(R); }
  std::size_t Count() const { return FEntries.size(); }

 private:
  TPDFVectorWriter* FWriter;
  std::map<std::string, std::unique_ptr<TPDFFontEntry>> FEntries;
  int FCounter = 0;
  bool FEmitted = false;
  TFontResolver FResolver;
};

}  // namespace korvel
