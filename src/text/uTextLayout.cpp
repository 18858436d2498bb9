#include "text/uTextLayout.h"

#include <hb.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "rtl/Utf8.h"
#include "text/uLineBreak.h"
#include "text/uRptTextLines.h"

namespace korvel {

namespace {

constexpr char32_t kSoftHyphen = 0x00AD;

// Blocks whose characters are shaped or reordered: the right-to-left scripts, the
// Indic and South-East Asian scripts, Tibetan, Mongolian, and their presentation forms.
bool IsComplexScriptCp(char32_t c) {
  if (c < 0x0590) return false;
  if (c <= 0x08FF) return true;                 // Hebrew, Arabic, Syriac, Thaana, N'Ko, Samaritan, Mandaic
  if (c >= 0x0900 && c <= 0x0FFF) return true;  // Devanagari .. Sinhala, Thai, Lao, Tibetan
  if (c >= 0x1000 && c <= 0x109F) return true;  // Myanmar
  if (c >= 0x1780 && c <= 0x18AF) return true;  // Khmer, Mongolian
  if (c >= 0x19E0 && c <= 0x19FF) return true;  // Khmer symbols
  if (c >= 0xA8E0 && c <= 0xA8FF) return true;  // Devanagari extended
  if (c >= 0xA9E0 && c <= 0xA9FF) return true;  // Myanmar extended-B
  if (c >= 0xAA60 && c <= 0xAA7F) return true;  // Myanmar extended-A
  if (c >= 0xFB1D && c <= 0xFDFF) return true;  // Hebrew and Arabic presentation forms A
  if (c >= 0xFE70 && c <= 0xFEFE) return true;  // Arabic presentation forms B
  if (c >= 0x10800 && c <= 0x10FFF) return true;  // historic right-to-left scripts
  if (c >= 0x1E800 && c <= 0x1EFFF) return true;  // Adlam, Arabic mathematical letters
  return false;
}

// Zero-width characters with a job in shaping or bidi: joiners, marks, embeddings,
// overrides, isolates, the word joiner and the byte order mark.
bool IsFormatCp(char32_t c) {
  return c == 0x061C || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
}

bool IsBidiControl(char32_t c) {
  return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool IsMark(char32_t c) {
  if (c < 0x0300) return false;
  const auto t = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(c)));
  return t == U_NON_SPACING_MARK || t == U_ENCLOSING_MARK || t == U_COMBINING_SPACING_MARK;
}

// Whitespace that hangs past the end of a line broken after it.
bool IsHangingSpace(char32_t c) {
  return c == U' ' || c == U'\t' || c == 0x3000 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A && c != 0x2007) ||
         c == 0x205F;
}

// The characters as they go to the font: a tab advances like a space.
char32_t ForFont(char32_t c) { return c == U'\t' ? U' ' : c; }

// A paragraph's characters without the control characters a line never sets; the
// tab stays (it separates bidi segments).
std::u32string CleanParagraph(std::string_view Para) {
  std::u32string out = Utf8ToUtf32(Para);
  std::erase_if(out, [](char32_t c) { return (c < 0x20 && c != U'\t') || (c >= 0x7F && c <= 0x9F); });
  return out;
}

std::string LineText(std::u32string_view T, std::size_t Start, std::size_t End, bool Hyphen) {
  std::string out;
  out.reserve(End - Start + 1);
  for (std::size_t i = Start; i < End; ++i) {
    const char32_t c = T[i];
    if (c == kSoftHyphen || IsBidiControl(c)) continue;
    AppendUtf8(out, ForFont(c));
  }
  if (Hyphen) out += '-';
  return out;
}

template <typename T, void (*Destroy)(T*)>
struct THbDeleter {
  void operator()(T* p) const { Destroy(p); }
};
using THbBlob = std::unique_ptr<hb_blob_t, THbDeleter<hb_blob_t, hb_blob_destroy>>;
using THbFace = std::unique_ptr<hb_face_t, THbDeleter<hb_face_t, hb_face_destroy>>;
using THbFont = std::unique_ptr<hb_font_t, THbDeleter<hb_font_t, hb_font_destroy>>;
using THbBuffer = std::unique_ptr<hb_buffer_t, THbDeleter<hb_buffer_t, hb_buffer_destroy>>;

// Scripts whose runs are shaped with the document's plain rules (no kerning, no
// ligatures), so that a Latin word in an Arabic line matches the Latin elsewhere.
bool IsSimpleScript(hb_script_t s) {
  return s == HB_SCRIPT_LATIN || s == HB_SCRIPT_GREEK || s == HB_SCRIPT_CYRILLIC || s == HB_SCRIPT_COMMON ||
         s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN;
}

int Round1000(double FontUnits, int UnitsPerEm) {
  const double v = std::nearbyint(FontUnits * 1000.0 / UnitsPerEm);
  return std::isfinite(v) ? static_cast<int>(v) : 0;
}

// Rule L2 over runs: from the highest level down to the lowest odd one, every
// sequence of runs at that level or above is reversed.
template <typename TRun>
void ReorderRuns(std::vector<TRun>& Runs) {
  if (Runs.empty()) return;
  int highest = 0, lowestOdd = 255;
  for (const TRun& r : Runs) {
    highest = std::max<int>(highest, r.Level);
    if (r.Level % 2) lowestOdd = std::min<int>(lowestOdd, r.Level);
  }
  for (int level = highest; level >= lowestOdd && level > 0; --level) {
    for (std::size_t i = 0; i < Runs.size();) {
      if (Runs[i].Level < level) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < Runs.size() && Runs[j].Level >= level) ++j;
      std::reverse(Runs.begin() + static_cast<std::ptrdiff_t>(i), Runs.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
  }
}

// A line of a paragraph: characters [Start, End) are set; the next line starts at
// Next (whitespace between End and Next hangs).
struct TLineRange {
  std::size_t Start = 0, End = 0;
  bool Hyphen = false;  // broken at a soft hyphen: a hyphen is shown
};

// Greedy line filling over per-character advances (thousandths of an em; a
// cluster's advance on its first character).
std::vector<TLineRange> BreakLines(std::u32string_view T, const std::vector<int>& Adv, int HyphenAdv,
                                   const TTextBlockStyle& Style) {
  const std::size_t n = T.size();
  std::vector<TLineRange> lines;
  if (!Style.Wrap || n == 0) {
    lines.push_back({0, n, false});
    return lines;
  }
  const std::vector<std::uint8_t> brk = LineBreakOpportunities(T);
  std::vector<std::uint8_t> chars;  // character boundaries, computed for the first overlong word
  const auto tooWide = [&](double w1000) { return w1000 / 1000 * Style.Size > Style.Width; };
  std::size_t s = 0;
  while (s < n) {
    double w = 0, trail = 0;
    std::size_t fit = 0, firstBreak = n;
    bool fitHyphen = false;
    for (std::size_t i = s; i < n; ++i) {
      w += Adv[i];
      trail = IsHangingSpace(T[i]) ? trail + Adv[i] : 0;
      const std::size_t b = i + 1;
      if (b < n && !brk[b]) continue;
      const bool hyphen = b < n && T[b - 1] == kSoftHyphen;
      if (tooWide(w - trail + (hyphen ? HyphenAdv : 0))) {
        firstBreak = b;
        break;
      }
      fit = b;
      fitHyphen = hyphen;
    }
    if (fit > s) {
      std::size_t e = fit;
      if (fit < n)
        while (e > s && IsHangingSpace(T[e - 1])) --e;
      lines.push_back({s, e, fitHyphen});
      s = fit;
      continue;
    }
    // Not even the first word fits: it is cut between characters, as many on the
    // line as fit and at least one.
    if (chars.empty()) chars = CharacterBoundaries(T);
    std::size_t cut = 0;
    double cw = 0;
    for (std::size_t i = s; i < firstBreak; ++i) {
      cw += Adv[i];
      const std::size_t b = i + 1;
      if (b < n && !chars[b]) continue;
      if (cut > s && tooWide(cw)) break;
      cut = b;
    }
    std::size_t e = cut;
    if (cut < n)
      while (e > s + 1 && IsHangingSpace(T[e - 1])) --e;
    lines.push_back({s, e, false});
    s = cut;
  }
  return lines;
}

}  // namespace

bool IsPlainText(std::u32string_view Text) {
  for (char32_t c : Text)
    if (c >= 0x0300 && (IsComplexScriptCp(c) || IsFormatCp(c) || IsMark(c))) return false;
  return true;
}

// HarfBuzz over each face's bytes, made once per face.
struct TTextLayouter::TShaperCache {
  struct THb {
    THbBlob Blob;
    THbFace Face;
    THbFont Font;
    int UnitsPerEm = 1000;
  };
  std::map<ITextFace*, std::unique_ptr<THb>> Faces;
  THbBuffer Buffer{hb_buffer_create()};

  THb& Of(ITextFace& Face) {
    std::unique_ptr<THb>& hb = Faces[&Face];
    if (!hb) {
      hb = std::make_unique<THb>();
      const std::string_view data = Face.FontData();
      hb->Blob.reset(hb_blob_create(data.data(), static_cast<unsigned>(data.size()), HB_MEMORY_MODE_READONLY, nullptr,
                                    nullptr));
      hb->Face.reset(hb_face_create(hb->Blob.get(), Face.FaceIndex()));
      hb->UnitsPerEm = std::max(16u, hb_face_get_upem(hb->Face.get()));
      hb->Font.reset(hb_font_create(hb->Face.get()));
      hb_font_set_scale(hb->Font.get(), hb->UnitsPerEm, hb->UnitsPerEm);
    }
    return *hb;
  }
};

namespace {

// One stretch of a paragraph with one level, one script and one face, shaped.
struct TItem {
  std::size_t Start = 0, End = 0;
  std::uint8_t Level = 0;
  hb_script_t Script = HB_SCRIPT_COMMON;
  ITextFace* Face = nullptr;
  std::vector<TLayoutGlyph> Glyphs;  // visual order in the item's direction
  bool Rtl() const { return Level % 2 != 0; }
};

// Fills the Unicode of the glyphs of one shaped stretch: each character goes to the
// glyph that is its own glyph in the face; the rest to the first glyph in logical
// order that owns none.
void AssignUnicode(ITextFace& Face, std::vector<TLayoutGlyph>::iterator First,
                   std::vector<TLayoutGlyph>::iterator Last) {
  for (auto c0 = First; c0 != Last;) {
    auto c1 = c0;
    while (c1 != Last && c1->Cluster == c0->Cluster) ++c1;
    const bool plain = c1 - c0 == 1 && c0->Text.size() == 1;
    if (c1 - c0 == 1) {
      c0->Unicode = c0->Text;
    } else {
      std::u32string left;
      for (char32_t ch : c0->Text) {
        const int nominal = Face.GlyphOf(ch);
        auto owner = c0;
        while (owner != c1 && !(nominal != 0 && nominal == owner->Gid && owner->Unicode.empty())) ++owner;
        if (owner != c1)
          owner->Unicode = std::u32string(1, ch);
        else
          left += ch;
      }
      if (!left.empty()) {
        auto taker = c0;
        if (c0->Rtl) {
          taker = c1 - 1;
          while (taker != c0 && !taker->Unicode.empty()) --taker;
        } else {
          while (taker + 1 != c1 && !taker->Unicode.empty()) ++taker;
        }
        taker->Unicode += left;
      }
    }
    for (auto g = c0; g != c1; ++g) {
      if (g->Rtl) std::reverse(g->Unicode.begin(), g->Unicode.end());
      g->OneToOne = plain;
    }
    c0 = c1;
  }
}

// Shapes T[Start, End) in one direction, script and face, the characters
// [CtxStart, CtxEnd) around it being the context (letters join across its edges).
// Glyph clusters are indices into T. Unsafe, when given, gets a mark on the first
// character of every cluster before which the text may not be cut and shaped apart.
std::vector<TLayoutGlyph> ShapeStretch(TTextLayouter::TShaperCache& Cache, ITextFace& Face,
                                       const std::u32string& FontText, std::u32string_view T, std::size_t CtxStart,
                                       std::size_t CtxEnd, std::size_t Start, std::size_t End, bool Rtl,
                                       hb_script_t Script, std::vector<std::uint8_t>* Unsafe) {
  static const hb_feature_t kPlain[] = {
      {HB_TAG('k', 'e', 'r', 'n'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
      {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
      {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
      {HB_TAG('c', 'a', 'l', 't'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
  };
  TTextLayouter::TShaperCache::THb& hb = Cache.Of(Face);
  hb_buffer_t* buf = Cache.Buffer.get();
  hb_buffer_clear_contents(buf);
  hb_buffer_add_codepoints(buf, reinterpret_cast<const hb_codepoint_t*>(FontText.data()) + CtxStart,
                           static_cast<int>(CtxEnd - CtxStart), static_cast<unsigned>(Start - CtxStart),
                           static_cast<int>(End - Start));
  hb_buffer_set_direction(buf, Rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  hb_buffer_set_script(buf, Script);
  hb_buffer_set_flags(buf, static_cast<hb_buffer_flags_t>(HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES));
  const bool plain = IsSimpleScript(Script);
  hb_shape(hb.Font.get(), buf, plain ? kPlain : nullptr, plain ? 4 : 0);

  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
  // Cluster values are character indices; a cluster runs to the next larger one.
  std::vector<std::size_t> starts;
  starts.reserve(count);
  for (unsigned k = 0; k < count; ++k) starts.push_back(CtxStart + info[k].cluster);
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  std::vector<TLayoutGlyph> glyphs;
  glyphs.reserve(count);
  for (unsigned k = 0; k < count; ++k) {
    TLayoutGlyph g;
    g.Gid = static_cast<int>(info[k].codepoint);
    g.Advance1000 = Round1000(pos[k].x_advance, hb.UnitsPerEm);
    g.XOffset1000 = Round1000(pos[k].x_offset, hb.UnitsPerEm);
    g.YOffset1000 = Round1000(pos[k].y_offset, hb.UnitsPerEm);
    g.Cluster = CtxStart + info[k].cluster;
    const auto next = std::upper_bound(starts.begin(), starts.end(), g.Cluster);
    const std::size_t end = next == starts.end() ? End : *next;
    for (std::size_t i = g.Cluster; i < end; ++i)
      if (!IsBidiControl(T[i]) && T[i] != kSoftHyphen) g.Text += ForFont(T[i]);
    g.Rtl = Rtl;
    if (Unsafe && (hb_glyph_info_get_glyph_flags(&info[k]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK)) (*Unsafe)[g.Cluster] = 1;
    glyphs.push_back(std::move(g));
  }
  AssignUnicode(Face, glyphs.begin(), glyphs.end());
  return glyphs;
}

// Runs of one level and one script in logical order; characters of the common and
// inherited scripts belong to the script around them. Removed characters (bidi
// controls, joiners) keep the level of the character before them.
std::vector<TItem> Itemize(std::u32string_view T, const TBidiParagraph& Bidi, ITextFace& Default,
                           std::vector<TFaceSpan> Spans) {
  const std::size_t n = T.size();
  hb_unicode_funcs_t* uf = hb_unicode_funcs_get_default();
  std::vector<hb_script_t> scripts(n);
  hb_script_t last = HB_SCRIPT_COMMON;
  for (std::size_t i = 0; i < n; ++i) {
    hb_script_t s = hb_unicode_script(uf, T[i]);
    if (s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN) s = last;
    scripts[i] = last = s;
  }
  // Common characters at the start take the first real script after them.
  std::size_t first = 0;
  while (first < n && scripts[first] == HB_SCRIPT_COMMON) ++first;
  for (std::size_t i = 0; i < first && first < n; ++i) scripts[i] = scripts[first];

  std::vector<std::uint8_t> levels = Bidi.Levels();
  for (std::size_t i = 0; i < n; ++i)
    if (Bidi.IsRemoved(i)) levels[i] = i > 0 ? levels[i - 1] : Bidi.BaseLevel();

  std::vector<TFaceSpan>& spans = Spans;
  if (spans.empty() || spans.back().End < n) spans.push_back({n, &Default});

  std::vector<TItem> items;
  std::size_t span = 0;
  for (std::size_t i = 0; i < n; ++i) {
    while (span + 1 < spans.size() && spans[span].End <= i) ++span;
    ITextFace* face = spans[span].Face ? spans[span].Face : &Default;
    if (!items.empty() && items.back().Level == levels[i] && items.back().Script == scripts[i] &&
        items.back().Face == face) {
      items.back().End = i + 1;
    } else {
      TItem item;
      item.Start = i;
      item.End = i + 1;
      item.Level = levels[i];
      item.Script = scripts[i];
      item.Face = face;
      items.push_back(std::move(item));
    }
  }
  return items;
}

// The glyphs among Source whose clusters lie in [Start, End), left to right for a
// run of the given direction (Source is in visual order for SourceRtl).
std::vector<TLayoutGlyph> GlyphsOf(const std::vector<TLayoutGlyph>& Source, bool SourceRtl, std::size_t Start,
                                   std::size_t End, bool Rtl) {
  std::vector<TLayoutGlyph> out;
  for (const TLayoutGlyph& g : Source)
    if (g.Cluster >= Start && g.Cluster < End) out.push_back(g);
  if (SourceRtl != Rtl) {
    // Reverse the order of the clusters, keeping each cluster's glyphs as they are.
    std::vector<TLayoutGlyph> flipped;
    flipped.reserve(out.size());
    for (std::size_t j = out.size(); j > 0;) {
      std::size_t i = j - 1;
      while (i > 0 && out[i - 1].Cluster == out[j - 1].Cluster) --i;
      for (std::size_t k = i; k < j; ++k) flipped.push_back(std::move(out[k]));
      j = i;
    }
    out = std::move(flipped);
  }
  return out;
}

}  // namespace

TTextLayouter::TTextLayouter() : FShapers(std::make_unique<TShaperCache>()) {}

TTextLayouter::~TTextLayouter() = default;

std::vector<TLayoutLine> TTextLayouter::Layout(const std::string& S, const TTextBlockStyle& Style) {
  std::vector<TLayoutLine> out;
  ITextFace& face = *Style.Face;
  const int hyphenGid = face.GlyphOf(U'-');
  const int hyphenAdv = face.Advance1000(hyphenGid);
  for (const std::string& rawPara : SplitTextLines(S)) {
    const std::u32string T = CleanParagraph(rawPara);
    const std::size_t n = T.size();
    if (n == 0) {
      out.emplace_back();
      continue;
    }
    // Faces for the paragraph's characters: all in the element's face unless a
    // chooser says otherwise.
    std::vector<TFaceSpan> spans;
    if (FChooser) FChooser(T, 0, n, face, spans);
    std::erase_if(spans, [](const TFaceSpan& f) { return f.Face == nullptr; });
    const bool oneFace =
        std::all_of(spans.begin(), spans.end(), [&](const TFaceSpan& f) { return f.Face == &face; });
    if (Style.Direction != TTextDirection::Rtl && oneFace && IsPlainText(T)) {
      // Glyph by glyph, one glyph a character.
      std::vector<int> adv(n);
      for (std::size_t i = 0; i < n; ++i)
        adv[i] = T[i] == kSoftHyphen ? 0 : face.Advance1000(face.GlyphOf(ForFont(T[i])));
      for (const TLineRange& r : BreakLines(T, adv, hyphenAdv, Style)) {
        TLayoutLine& line = out.emplace_back();
        line.Text = LineText(T, r.Start, r.End, r.Hyphen);
        for (std::size_t i = r.Start; i < r.End; ++i) line.Advance1000 += adv[i];
        if (r.Hyphen) line.Advance1000 += hyphenAdv;
      }
      continue;
    }

    // Shaped: levels for the whole paragraph, items shaped once with the whole
    // paragraph as context, lines broken over the shaped advances.
    const TBidiParagraph bidi(T, Style.Direction);
    std::u32string fontText(T);
    for (char32_t& c : fontText) c = ForFont(c);
    std::vector<TItem> items = Itemize(T, bidi, face, std::move(spans));
    std::vector<std::uint8_t> unsafe(n + 1, 0);
    std::vector<std::size_t> itemOf(n);
    std::vector<int> adv(n, 0);
    for (std::size_t k = 0; k < items.size(); ++k) {
      TItem& item = items[k];
      item.Glyphs = ShapeStretch(*FShapers, *item.Face, fontText, T, 0, n, item.Start, item.End, item.Rtl(),
                                 item.Script, &unsafe);
      for (const TLayoutGlyph& g : item.Glyphs) adv[g.Cluster] += g.Advance1000;
      for (std::size_t i = item.Start; i < item.End; ++i) itemOf[i] = k;
    }
    for (const TLineRange& r : BreakLines(T, adv, hyphenAdv, Style)) {
      TLayoutLine& line = out.emplace_back();
      line.Shaped = true;
      line.Rtl = bidi.IsRtl();
      line.Text = LineText(T, r.Start, r.End, r.Hyphen);
      if (r.End <= r.Start) continue;
      const TBidiLine bl = bidi.Line(r.Start, r.End);
      struct TLineRun {
        std::size_t Start, End;
        std::uint8_t Level;
        std::size_t Item;
      };
      std::vector<TLineRun> runs;
      for (std::size_t i = r.Start; i < r.End; ++i) {
        std::uint8_t level = bl.Levels[i - r.Start];
        if (bidi.IsRemoved(i)) level = runs.empty() ? items[itemOf[i]].Level : runs.back().Level;
        if (!runs.empty() && runs.back().Level == level && runs.back().Item == itemOf[i])
          runs.back().End = i + 1;
        else
          runs.push_back({i, i + 1, level, itemOf[i]});
      }
      ReorderRuns(runs);
      // An item cut by the line where its glyphs depend on each other across the cut
      // (Arabic joining) is shaped again for its part of the line.
      std::map<std::size_t, std::vector<TLayoutGlyph>> reshaped;
      for (const TLineRun& run : runs) {
        const TItem& item = items[run.Item];
        const bool cutStart = item.Start < r.Start && unsafe[r.Start];
        const bool cutEnd = item.End > r.End && unsafe[r.End];
        if ((cutStart || cutEnd) && !reshaped.count(run.Item))
          reshaped[run.Item] = ShapeStretch(*FShapers, *item.Face, fontText, T, r.Start, r.End,
                                            std::max(item.Start, r.Start), std::min(item.End, r.End), item.Rtl(),
                                            item.Script, nullptr);
      }
      for (const TLineRun& run : runs) {
        const TItem& item = items[run.Item];
        const auto again = reshaped.find(run.Item);
        TGlyphRun& gr = line.Runs.emplace_back();
        gr.Face = item.Face;
        gr.Level = run.Level;
        gr.Glyphs = GlyphsOf(again != reshaped.end() ? again->second : item.Glyphs, item.Rtl(), run.Start, run.End,
                             run.Level % 2 != 0);
        if (r.Hyphen && run.Start <= r.End - 1 && r.End - 1 < run.End) {
          TLayoutGlyph h;
          h.Gid = item.Face->GlyphOf(U'-');
          h.Advance1000 = item.Face->Advance1000(h.Gid);
          h.Cluster = r.End - 1;
          h.Text = h.Unicode = U"-";
          h.Rtl = run.Level % 2 != 0;
          if (h.Rtl)
            gr.Glyphs.insert(gr.Glyphs.begin(), std::move(h));
          else
            gr.Glyphs.push_back(std::move(h));
        }
        for (const TLayoutGlyph& g : gr.Glyphs) gr.Advance1000 += g.Advance1000;
        line.Advance1000 += gr.Advance1000;
      }
      // Runs that came out empty (only removed characters) are dropped.
      std::erase_if(line.Runs, [](const TGlyphRun& g) { return g.Glyphs.empty(); });
    }
  }
  return out;
}

}  // namespace korvel
