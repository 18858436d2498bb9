#include "pdf/uPDFFont.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "text/uShaper.h"
#include "rtl/Exception.h"
#include "rtl/Paths.h"
#include "rtl/TextFile.h"
#include "rtl/Utf8.h"

namespace korvel {

namespace {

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

TPDFFont::~TPDFFont() = default;

TPDFFont::TPDFFont(std::string AFontData, const std::string& ABaseFont, bool ABold, bool AItalic)
    : FFile(std::move(AFontData), ABaseFont, ABold, AItalic) {}

TPDFFont::TPDFFont(TFontFile AFile) : FFile(std::move(AFile)) {}

std::unique_ptr<TPDFFont> TPDFFont::LoadFromFile(const std::string& FileName, const std::string& BaseFont, bool Bold,
                                                 bool Italic) {
  return std::make_unique<TPDFFont>(TFontFile::LoadFromFile(FileName, BaseFont, Bold, Italic));
}

int TPDFFont::GidOf(int CodePoint) {
  if (auto it = FCmapCache.find(CodePoint); it != FCmapCache.end()) return it->second;
  const int g = FFile.GidOf(CodePoint);
  FCmapCache.emplace(CodePoint, g);
  return g;
}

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
    const int code = FFile.CodeOf(g);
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
    const std::size_t n = static_cast<std::size_t>(std::max(FFile.NumGlyphs(), 1));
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
  if (w < 0) w = FFile.GidWidth1000(g);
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

TShaper& TPDFFont::Shaper() {
  if (!FShaper) FShaper = std::make_unique<TShaper>(FFile);
  return *FShaper;
}

double TPDFFont::TextWidth1000(const std::string& S) {
  double adv = 0;
  EncodeText(S, adv);
  return adv;
}

// ---------------------------------------------------------------------------------
// TPDFFont: output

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
  const std::string name = (isSubset ? SubsetTag(FUsed) + "+" : std::string()) + PdfNameBody(FFile.BaseFont());

  // A CID-keyed CFF goes in bare (readers disagree on how to key an OpenType-wrapped
  // one); any other CFF font goes in as the whole OpenType file.
  const bool cff = FFile.IsCFF();
  const int fileObj = !cff         ? W.AddStreamObjectFlate("/Length1 " + std::to_string(subset.size()), subset)
                      : IsCIDKeyed() ? W.AddStreamObjectFlate("/Subtype /CIDFontType0C", subset)
                                     : W.AddStreamObjectFlate("/Subtype /OpenType", subset);
  const int flags = 32 + (FFile.Italic() ? 64 : 0);
  const int descObj = W.AddRawObject(
      "<< /Type /FontDescriptor /FontName /" + name + " /Flags " + std::to_string(flags) + " /FontBBox [" +
      std::to_string(FFile.Scale(FFile.XMin())) + " " + std::to_string(FFile.Scale(FFile.YMin())) + " " +
      std::to_string(FFile.Scale(FFile.XMax())) + " " + std::to_string(FFile.Scale(FFile.YMax())) + "]" +
      " /ItalicAngle " + std::to_string(RoundHalfEven(FFile.ItalicAngle())) + " /Ascent " +
      std::to_string(AscentScaled()) + " /Descent " + std::to_string(DescentScaled()) + " /CapHeight " +
      std::to_string(CapHeightScaled()) + " /StemV 80" + (cff ? " /FontFile3 " : " /FontFile2 ") +
      std::to_string(fileObj) + " 0 R >>");
  const int cmapObj = W.AddStreamObjectFlate("", ToUnicodeCMap());
  std::string widths;
  for (const TUsedCode& u : UsedCodes())
    widths += std::to_string(u.Code) + " [" + std::to_string(GidWidth1000(u.Gid)) + "] ";
  const int cidObj = W.AddRawObject(
      "<< /Type /Font /Subtype /" + std::string(cff ? "CIDFontType0" : "CIDFontType2") + " /BaseFont /" + name +
      " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>" + " /FontDescriptor " +
      std::to_string(descObj) + " 0 R" + (cff ? "" : " /CIDToGIDMap /Identity") + " /DW 1000 /W [" + widths +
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
