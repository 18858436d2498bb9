#pragma once

// TrueType/OpenType fonts for PDF output: text encoding as glyph indices, glyph
// subsets embedded as Type0/Identity-H fonts with a ToUnicode map; and the
// per-document font manager that loads each family and style once.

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
#include "text/uFontBytes.h"
#include "text/uFontFile.h"

namespace korvel {

class TShaper;

// A font as a PDF document uses it: the glyphs used and the characters they stand for,
// the text as character codes, and the Type0/Identity-H font objects with a glyph
// subset and a ToUnicode map. The reading of the file is TFontFile's.
class TPDFFont {
 public:
  // Parses the font held in AFontData (the whole file); ABaseFont is the name used
  // when the font carries no PostScript name. Raises Exception for a font that cannot
  // be used.
  TPDFFont(std::string AFontData, const std::string& ABaseFont, bool ABold, bool AItalic);
  explicit TPDFFont(TFontFile AFile);
  ~TPDFFont();
  static constexpr std::size_t kMaxFileBytes = TFontFile::kMaxFileBytes;
  // TFontFile::LoadFromFile as a PDF font.
  static std::unique_ptr<TPDFFont> LoadFromFile(const std::string& FileName, const std::string& BaseFont,
                                                bool Bold, bool Italic);

  // The font file this font is read from.
  const TFontFile& File() const { return FFile; }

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
  // The shaper over this font's file, created on first use.
  TShaper& Shaper();
  // Writes the font objects; returns the object number of the Type0 dictionary.
  int EmitTo(TPDFVectorWriter& W);
  // The bytes to embed: a TrueType subset keeping glyph indices, the CFF table of a
  // CID-keyed OpenType font (a bare CFF program, which every reader keys by CID), or
  // the whole file.
  std::string BuildSubset() const;

  int ObjNum() const { return FObjNum; }
  void SetObjNum(int V) { FObjNum = V; }

  // The font file's properties (see TFontFile).
  const std::string& Data() const { return FFile.Data(); }
  const std::string& BaseFont() const { return FFile.BaseFont(); }
  int UnitsPerEm() const { return FFile.UnitsPerEm(); }
  int NumGlyphs() const { return FFile.NumGlyphs(); }
  int AscentScaled() const { return FFile.AscentScaled(); }
  int DescentScaled() const { return FFile.DescentScaled(); }
  int CapHeightScaled() const { return FFile.CapHeightScaled(); }
  float ItalicAngle() const { return FFile.ItalicAngle(); }
  bool Bold() const { return FFile.Bold(); }
  bool Italic() const { return FFile.Italic(); }
  int CmapFormat() const { return FFile.CmapFormat(); }
  bool IsCFF() const { return FFile.IsCFF(); }
  bool IsCIDKeyed() const { return FFile.IsCIDKeyed(); }
  // The character code that stands for a glyph in the content, /W and ToUnicode.
  int CodeOf(int g) const { return FFile.CodeOf(g); }
  // Advance of a glyph in thousandths of an em.
  int GidWidth1000(int g) const { return FFile.GidWidth1000(g); }
  // Glyph index -> the code point last encoded with it.
  const std::map<int, std::uint32_t>& Used() const { return FUsed; }

 private:
  // True when a TrueType subset can be built.
  bool CanSubset() const { return FFile.HasGlyfOutlines(); }
  std::string ToUnicodeCMap() const;
  // The used glyphs by ascending character code: code, glyph index, code point.
  struct TUsedCode {
    int Code;
    int Gid;
    std::uint32_t CodePoint;
  };
  std::vector<TUsedCode> UsedCodes() const;

  TFontFile FFile;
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
  std::unique_ptr<TShaper> FShaper;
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
