#include "text/uShaper.h"

#include <fribidi.h>
#include <hb.h>

#include <algorithm>
#include <cmath>

#include "rtl/Exception.h"
#include "rtl/Utf8.h"
#include "text/uFontFile.h"

namespace korvel {

namespace {

// Blocks whose characters are shaped or reordered: the right-to-left scripts, the
// Indic and South-East Asian scripts, Tibetan, Mongolian, and their presentation forms.
bool NeedsShapingCp(char32_t c) {
  if (c < 0x0590) return false;
  if (c <= 0x08FF) return true;                 // Hebrew, Arabic, Syriac, Thaana, N'Ko, Samaritan, Mandaic
  if (c >= 0x0900 && c <= 0x0FFF) return true;  // Devanagari .. Sinhala, Thai, Lao, Tibetan
  if (c >= 0x1000 && c <= 0x109F) return true;  // Myanmar
  if (c >= 0x1780 && c <= 0x18AF) return true;  // Khmer, Mongolian
  if (c >= 0x19E0 && c <= 0x19FF) return true;  // Khmer symbols
  if (c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
    return true;                                // bidi marks, embeddings, overrides, isolates
  if (c >= 0xA8E0 && c <= 0xA8FF) return true;  // Devanagari extended
  if (c >= 0xA9E0 && c <= 0xA9FF) return true;  // Myanmar extended-B
  if (c >= 0xAA60 && c <= 0xAA7F) return true;  // Myanmar extended-A
  if (c >= 0xFB1D && c <= 0xFDFF) return true;  // Hebrew and Arabic presentation forms A
  if (c >= 0xFE70 && c <= 0xFEFE) return true;  // Arabic presentation forms B
  if (c >= 0x10800 && c <= 0x10FFF) return true;  // historic right-to-left scripts
  if (c >= 0x1E800 && c <= 0x1EFFF) return true;  // Adlam, Arabic mathematical letters
  return false;
}

bool IsBidiControl(char32_t c) {
  return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Scripts whose runs are shaped with the document's plain rules (no kerning, no
// ligatures), so that a Latin word in an Arabic line matches the Latin elsewhere.
bool IsSimpleScript(hb_script_t s) {
  return s == HB_SCRIPT_LATIN || s == HB_SCRIPT_GREEK || s == HB_SCRIPT_CYRILLIC || s == HB_SCRIPT_COMMON ||
         s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN;
}

template <typename T, void (*Destroy)(T*)>
struct THbDeleter {
  void operator()(T* p) const { Destroy(p); }
};
using THbBlob = std::unique_ptr<hb_blob_t, THbDeleter<hb_blob_t, hb_blob_destroy>>;
using THbFace = std::unique_ptr<hb_face_t, THbDeleter<hb_face_t, hb_face_destroy>>;
using THbFont = std::unique_ptr<hb_font_t, THbDeleter<hb_font_t, hb_font_destroy>>;
using THbBuffer = std::unique_ptr<hb_buffer_t, THbDeleter<hb_buffer_t, hb_buffer_destroy>>;

int Round1000(double FontUnits, int UnitsPerEm) {
  const double v = std::nearbyint(FontUnits * 1000.0 / UnitsPerEm);
  return std::isfinite(v) ? static_cast<int>(v) : 0;
}

// A stretch of the line [Start, End) with one embedding level and one script.
struct TRun {
  std::size_t Start;
  std::size_t End;
  FriBidiLevel Level;
  hb_script_t Script;
};

// Levels of the line's characters (rules P2-I2, then L1 for trailing whitespace).
std::vector<FriBidiLevel> BidiLevels(const std::u32string& Text, bool ParagraphRtl) {
  const auto n = static_cast<FriBidiStrIndex>(Text.size());
  const auto* str = reinterpret_cast<const FriBidiChar*>(Text.data());
  std::vector<FriBidiCharType> types(Text.size());
  std::vector<FriBidiBracketType> brackets(Text.size());
  std::vector<FriBidiLevel> levels(Text.size());
  fribidi_get_bidi_types(str, n, types.data());
  fribidi_get_bracket_types(str, n, types.data(), brackets.data());
  FriBidiParType base = ParagraphRtl ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, levels.data()) == 0)
    throw Exception("Metin yonu belirlenemedi (FriBidi)");
  const FriBidiLevel baseLevel = ParagraphRtl ? 1 : 0;
  // Whitespace and isolates at the end of the line take the paragraph's level.
  for (std::size_t i = Text.size(); i-- > 0;) {
    const FriBidiCharType t = types[i];
    if (!(FRIBIDI_IS_EXPLICIT_OR_BN(t) || t == FRIBIDI_TYPE_WS || FRIBIDI_IS_ISOLATE(t))) break;
    levels[i] = baseLevel;
  }
  return levels;
}

// Runs of one level and one script in logical order; characters of the common and
// inherited scripts belong to the script around them.
std::vector<TRun> Itemize(const std::u32string& Text, const std::vector<FriBidiLevel>& Levels) {
  hb_unicode_funcs_t* uf = hb_unicode_funcs_get_default();
  std::vector<hb_script_t> scripts(Text.size());
  hb_script_t last = HB_SCRIPT_COMMON;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    hb_script_t s = hb_unicode_script(uf, Text[i]);
    if (s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN) s = last;
    scripts[i] = last = s;
  }
  // A line that starts with common characters takes the first real script after them.
  std::size_t first = 0;
  while (first < scripts.size() && scripts[first] == HB_SCRIPT_COMMON) ++first;
  for (std::size_t i = 0; i < first && first < scripts.size(); ++i) scripts[i] = scripts[first];

  std::vector<TRun> runs;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    if (!runs.empty() && runs.back().Level == Levels[i] && runs.back().Script == scripts[i]) {
      runs.back().End = i + 1;
    } else {
      runs.push_back({i, i + 1, Levels[i], scripts[i]});
    }
  }
  return runs;
}

// Rule L2: from the highest level down to the lowest odd one, every sequence of runs
// at that level or above is reversed.
void ReorderRuns(std::vector<TRun>& Runs) {
  if (Runs.empty()) return;
  FriBidiLevel highest = 0, lowestOdd = 255;
  for (const TRun& r : Runs) {
    highest = std::max(highest, r.Level);
    if (r.Level % 2) lowestOdd = std::min(lowestOdd, r.Level);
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

std::u32string WithoutBidiControls(std::u32string_view S) {
  std::u32string out;
  for (char32_t c : S)
    if (!IsBidiControl(c)) out += c;
  return out;
}

}  // namespace

bool NeedsShaping(std::string_view Utf8) {
  // The first character that may need shaping is U+0590 (lead byte 0xD6 in UTF-8);
  // smaller bytes are ASCII, continuation bytes, or lead bytes of Latin, Greek,
  // Cyrillic and Armenian, so most text is answered from its bytes alone.
  std::size_t i = 0;
  while (i < Utf8.size() && static_cast<unsigned char>(Utf8[i]) < 0xD6) ++i;
  if (i == Utf8.size()) return false;
  for (char32_t c : Utf8ToUtf32(Utf8.substr(i)))
    if (NeedsShapingCp(c)) return true;
  return false;
}

bool ParagraphIsRtl(std::string_view Utf8) {
  const std::u32string text = Utf8ToUtf32(Utf8);
  for (char32_t c : text) {
    const FriBidiCharType t = fribidi_get_bidi_type(static_cast<FriBidiChar>(c));
    if (FRIBIDI_IS_LETTER(t)) return FRIBIDI_IS_RTL(t);
  }
  return false;
}

struct TShaper::THb {
  THbBlob Blob;
  THbFace Face;
  THbFont Font;
};

TShaper::TShaper(const TFontFile& Font) : FHb(std::make_unique<THb>()), FUnitsPerEm(Font.UnitsPerEm()) {
  const std::string& data = Font.Data();
  // The font's bytes never change after it is loaded, and outlive the shaper.
  FHb->Blob.reset(hb_blob_create(data.data(), static_cast<unsigned>(data.size()), HB_MEMORY_MODE_READONLY, nullptr,
                                 nullptr));
  FHb->Face.reset(hb_face_create(FHb->Blob.get(), 0));
  FHb->Font.reset(hb_font_create(FHb->Face.get()));
  hb_font_set_scale(FHb->Font.get(), FUnitsPerEm, FUnitsPerEm);
}

TShaper::~TShaper() = default;

void TShaper::AssignUnicode(std::vector<TShapedGlyph>::iterator First,
                               std::vector<TShapedGlyph>::iterator Last) const {
  for (auto c0 = First; c0 != Last;) {
    auto c1 = c0;
    while (c1 != Last && c1->Cluster == c0->Cluster) ++c1;
    // One glyph for one character needs nothing more; any other cluster is marked
    // with its characters.
    const bool plain = c1 - c0 == 1 && c0->Text.size() == 1;
    if (c1 - c0 == 1) {
      c0->Unicode = c0->Text;
    } else {
      // Each character goes to the glyph that is its own glyph in the font.
      std::u32string left;
      for (char32_t ch : c0->Text) {
        hb_codepoint_t nominal = 0;
        const bool has = hb_font_get_nominal_glyph(FHb->Font.get(), ch, &nominal);
        auto owner = c0;
        while (owner != c1 && !(has && static_cast<int>(nominal) == owner->Gid && owner->Unicode.empty())) ++owner;
        if (owner != c1)
          owner->Unicode = std::u32string(1, ch);
        else
          left += ch;
      }
      // The rest go to the first glyph in logical order that owns none.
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

TShapedLine TShaper::Shape(std::string_view Utf8Line, bool ParagraphRtl) const {
  TShapedLine line;
  const std::u32string text = Utf8ToUtf32(Utf8Line);
  line.Logical = WithoutBidiControls(text);
  if (text.empty()) return line;
  std::vector<TRun> runs = Itemize(text, BidiLevels(text, ParagraphRtl));
  ReorderRuns(runs);

  static const hb_feature_t kPlain[] = {
      {HB_TAG('k', 'e', 'r', 'n'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
      {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
      {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
      {HB_TAG('c', 'a', 'l', 't'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
  };
  THbBuffer buf(hb_buffer_create());
  for (const TRun& run : runs) {
    const bool rtl = run.Level % 2 != 0;
    hb_buffer_clear_contents(buf.get());
    // The whole line is the context, so that letters join across run boundaries.
    hb_buffer_add_codepoints(buf.get(), reinterpret_cast<const hb_codepoint_t*>(text.data()),
                             static_cast<int>(text.size()), static_cast<unsigned>(run.Start),
                             static_cast<int>(run.End - run.Start));
    hb_buffer_set_direction(buf.get(), rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buf.get(), run.Script);
    hb_buffer_set_flags(buf.get(), static_cast<hb_buffer_flags_t>(HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES));
    const bool plain = IsSimpleScript(run.Script);
    hb_shape(FHb->Font.get(), buf.get(), plain ? kPlain : nullptr, plain ? 4 : 0);

    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf.get(), &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf.get(), &count);
    // Cluster values are character indices; a cluster runs to the next larger one.
    std::vector<unsigned> starts;
    starts.reserve(count);
    for (unsigned k = 0; k < count; ++k) starts.push_back(info[k].cluster);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    for (unsigned k = 0; k < count; ++k) {
      TShapedGlyph g;
      g.Gid = static_cast<int>(info[k].codepoint);
      g.Advance1000 = Round1000(pos[k].x_advance, FUnitsPerEm);
      g.XOffset1000 = Round1000(pos[k].x_offset, FUnitsPerEm);
      g.YOffset1000 = Round1000(pos[k].y_offset, FUnitsPerEm);
      const auto next = std::upper_bound(starts.begin(), starts.end(), info[k].cluster);
      const std::size_t end = next == starts.end() ? run.End : *next;
      g.Text = WithoutBidiControls(std::u32string_view(text).substr(info[k].cluster, end - info[k].cluster));
      g.Cluster = info[k].cluster;
      g.Rtl = rtl;

      line.Advance1000 += g.Advance1000;
      line.Glyphs.push_back(std::move(g));
    }
    AssignUnicode(line.Glyphs.end() - count, line.Glyphs.end());
  }
  return line;
}

}  // namespace korvel
