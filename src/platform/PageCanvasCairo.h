#pragma once

// Inside the page-canvas layer only: the cairo objects behind its typefaces.

#include <cairo.h>

namespace korvel {

class TTypeface;

class ICairoFace {
 public:
  virtual ~ICairoFace() = default;
  virtual cairo_font_face_t* Face() const = 0;
};

// Unhinted font options (widths as the PDF shows them); the caller destroys them.
cairo_font_options_t* PdfFontOptions();
// A scaled font of Face at Size points; the caller destroys it.
cairo_scaled_font_t* CreateScaledFont(const TTypeface& Face, float Size);

}  // namespace korvel
