// Typefaces and text measurement of the page-canvas layer: fontconfig finds the font
// files, cairo's FreeType font backend reads them, synthesises a missing bold or
// italic, and measures text.

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <memory>
#include <mutex>
#include <string>

#include "platform/PageCanvas.h"
#include "platform/PageCanvasCairo.h"
#include "platform/SystemFonts.h"
#include "rtl/Exception.h"

namespace korvel {

namespace {

// Lets std::unique_ptr own a fontconfig pattern and free it with FcPatternDestroy.
struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

// A missing weight or slant leaves its default in place, so it reads as regular and roman.
// Demibold or heavier counts as BOLD, and any slant other than roman (italic or oblique) counts as
// ITALIC.
TTypeface::TStyle StyleOfPattern(FcPattern* P) {
  int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
  FcPatternGetInteger(P, FC_WEIGHT, 0, &weight);
  FcPatternGetInteger(P, FC_SLANT, 0, &slant);
  int s = TTypeface::NORMAL;
  if (weight >= FC_WEIGHT_DEMIBOLD) s |= TTypeface::BOLD;
  if (slant != FC_SLANT_ROMAN) s |= TTypeface::ITALIC;
  return static_cast<TTypeface::TStyle>(s);
}

// FOwn is the style the font file itself has, and FSynth holds the bits cairo fakes on top of it;
// Style reports both together.
class TCairoTypeface final : public TTypeface, public ICairoFace {
 public:
  // Takes over Pattern; Synth: the style bits cairo adds to the face.
  TCairoTypeface(PatternPtr Pattern, std::string FileName, TStyle Own, int Synth)
      : FPattern(std::move(Pattern)), FFileName(std::move(FileName)), FOwn(Own), FSynth(Synth) {
    // The face is created from the owned pattern and released in the destructor; only bold is
    // synthesised by cairo here.
    FFace = cairo_ft_font_face_create_for_pattern(FPattern.get());
    unsigned flags = 0;
    if (Synth & BOLD) flags |= CAIRO_FT_SYNTHESIZE_BOLD;
    // A synthesised italic is slanted through the font matrix (CreateScaledFont).
    if (flags) cairo_ft_font_face_set_synthesize(FFace, flags);
  }
  ~TCairoTypeface() override { cairo_font_face_destroy(FFace); }

  TStyle Style() const override { return static_cast<TStyle>(FOwn | FSynth); }
  const std::string& FileName() const override { return FFileName; }
  cairo_font_face_t* Face() const override { return FFace; }
  // True only when italic is synthesised; CreateScaledFont then shears the glyphs.
  bool SlantsUpright() const override { return (FSynth & ITALIC) != 0; }

  // The wanted bits the file lacks are synthesised, and bits already synthesised stay when still
  // wanted. For example, a regular file asked for BOLD | ITALIC gets both faked. The pattern is
  // duplicated because each typeface owns and destroys its own.
  std::unique_ptr<TTypeface> Derive(TStyle Want) const {
    const int synth = (Want & ~FOwn) & BOLD_ITALIC;
    return std::make_unique<TCairoTypeface>(PatternPtr(FcPatternDuplicate(FPattern.get())), FFileName, FOwn,
                                            synth | (FSynth & Want));
  }

 private:
  PatternPtr FPattern;
  std::string FFileName;
  TStyle FOwn;
  int FSynth;
  cairo_font_face_t* FFace = nullptr;
};

std::unique_ptr<TCairoTypeface> FromFile(const std::string& FileName) {
  static std::mutex mutex;  // FcFreeTypeQuery shares one FreeType library
  std::lock_guard<std::mutex> lock(mutex);
  // fontconfig must be initialised before FcFreeTypeQuery; without it no file can be read.
  if (!FcInit()) throw Exception("Font file " + FileName + ": fontconfig is not available");
  int count = 0;
  // Queries face index 0, the first face in the file.
  PatternPtr p(FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(FileName.c_str()), 0, nullptr, &count));
  if (!p) throw Exception("Font file " + FileName + ": not a font file that can be read");
  const TTypeface::TStyle own = StyleOfPattern(p.get());
  return std::make_unique<TCairoTypeface>(std::move(p), FileName, own, 0);
}

// Builds a scalable sans-serif request with the wanted weight and slant and applies the configured
// and default substitutions before FcFontMatch, which needs them. It returns the matched file, or
// "" when fontconfig or a match is missing. The file may lack the asked style; WithStyle then
// fakes the rest.
std::string DefaultFontFile(bool Bold, bool Italic) {
  if (!FcInit()) return {};
  PatternPtr pattern(FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif")));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT, Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
  FcChar8* file = nullptr;
  if (!match || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || !file) return {};
  return reinterpret_cast<const char*>(file);
}

// The face is returned unchanged when the file already has the asked style; otherwise Derive
// synthesises the missing bits.
std::unique_ptr<TTypeface> WithStyle(std::unique_ptr<TCairoTypeface> Face, TTypeface::TStyle Style) {
  if (Face->Style() == Style) return Face;
  return Face->Derive(Style);
}

// A scaled font of the paint's face and size, unhinted so that measured widths are
// those the PDF shows.
struct TScaledFont {
  cairo_scaled_font_t* Font = nullptr;
  std::unique_ptr<TTypeface> Fallback;  // the default face when the paint has none

  // Fallback owns the default face for as long as this object exists, so the face stays alive
  // while Font is in use.
  explicit TScaledFont(const TPaint& Paint) {
    const TTypeface* face = Paint.Typeface;
    if (!face) {
      Fallback = TTypeface::DefaultFromStyle(TTypeface::NORMAL);
      face = Fallback.get();
    }
    Font = CreateScaledFont(*face, Paint.TextSize);
  }
  ~TScaledFont() { cairo_scaled_font_destroy(Font); }
  // Copying is deleted because the destructor frees Font, and a copy would free it twice.
  TScaledFont(const TScaledFont&) = delete;
  TScaledFont& operator=(const TScaledFont&) = delete;
};

}  // namespace

// The caller owns the returned options and must destroy them. Metric hinting is off, so advances
// scale linearly with size.
cairo_font_options_t* PdfFontOptions() {
  cairo_font_options_t* o = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
  return o;
}

cairo_scaled_font_t* CreateScaledFont(const TTypeface& Face, float Size) {
  cairo_matrix_t fm, ctm;
  // Face must also implement ICairoFace; otherwise the reference dynamic_cast throws
  // std::bad_cast.
  const ICairoFace& face = dynamic_cast<const ICairoFace&>(Face);
  // y grows downwards: a glyph's upper part (negative y) moves right.
  cairo_matrix_init(&fm, Size, 0, face.SlantsUpright() ? -Size * kSyntheticSlant : 0, Size, 0, 0);
  cairo_matrix_init_identity(&ctm);
  cairo_font_options_t* o = PdfFontOptions();
  cairo_scaled_font_t* f = cairo_scaled_font_create(face.Face(), &fm, &ctm, o);
  cairo_font_options_destroy(o);
  return f;
}

std::unique_ptr<TTypeface> TTypeface::CreateFromFile(const std::string& FileName) { return FromFile(FileName); }

std::unique_ptr<TTypeface> TTypeface::Create(const TTypeface& Source, TStyle Style) {
  // Source must be a TCairoTypeface, or std::bad_cast is thrown.
  return dynamic_cast<const TCairoTypeface&>(Source).Derive(Style);
}

std::unique_ptr<TTypeface> TTypeface::CreateFromFamily(const std::string& Family, TStyle Style) {
  const std::string file = FindSystemFontFile(Family, Style & BOLD, Style & ITALIC);
  // nullptr when no system file matches the family. An unreadable file still throws in FromFile.
  if (file.empty()) return nullptr;
  return WithStyle(FromFile(file), Style);
}

std::unique_ptr<TTypeface> TTypeface::DefaultFromStyle(TStyle Style) {
  const std::string file = DefaultFontFile(Style & BOLD, Style & ITALIC);
  if (file.empty()) throw Exception("No default font: fontconfig finds no sans-serif face");
  return WithStyle(FromFile(file), Style);
}

float TPaint::MeasureText(const std::string& Text) const {
  // Empty text returns 0 without building a font. The result is the pen advance of the UTF-8 text,
  // not its ink extent.
  if (Text.empty()) return 0;
  TScaledFont f(*this);
  cairo_text_extents_t e;
  cairo_scaled_font_text_extents(f.Font, Text.c_str(), &e);
  return static_cast<float>(e.x_advance);
}

TFontMetrics TPaint::GetFontMetrics() const {
  TScaledFont f(*this);
  cairo_font_extents_t e;
  cairo_scaled_font_extents(f.Font, &e);
  // Ascent is negated because y grows downwards: an ascent of 9.5 becomes a top of -9.5 above the
  // baseline.
  return TFontMetrics{static_cast<float>(-e.ascent), static_cast<float>(e.descent)};
}

}  // namespace korvel
