#pragma once

// Inside the page-canvas layer only: the cairo objects behind its typefaces.

#include <cairo.h>

namespace korvel {

class TTypeface;

class ICairoFace {
 public:
  virtual ~ICairoFace() = default;
  virtual cairo_font_face_t* Face() const = 0;
  // True when the face's italic is made by slanting its upright glyphs.
  virtual bool SlantsUpright() const = 0;
};

// How far a synthesised italic leans: the horizontal shift per unit of height.
constexpr double kSyntheticSlant = 0.2126;  // tan(12 degrees)

// Unhinted font options (widths as the PDF shows them); the caller destroys them.
cairo_font_options_t* PdfFontOptions();
// A scaled font of Face at Size points, slanted when the face synthesises its italic
// (a PDF embeds the upright font file, so the slant goes into the font matrix); the
// caller destroys it.
cairo_scaled_font_t* CreateScaledFont(const TTypeface& Face, float Size);

}  // namespace korvel
