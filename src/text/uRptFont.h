#pragma once

// The font record that text is measured and set in, and the metrics of one line of
// text in it, shared by the text layout and every canvas.

#include <string>

#include "text/uTextDirection.h"

namespace korvel {

// A font as a report asks for it: family name, size in points, style; and the
// direction of the paragraphs set in it (Auto: each from its first strong character).
struct TRptFont {
  std::string Name;
  float Size = 0;
  bool Bold = false;
  bool Italic = false;
  TTextDirection Direction = TTextDirection::Auto;

  friend bool operator==(const TRptFont&, const TRptFont&) = default;
};

// One line of text as a canvas sets it: the advance width of the text (spaces
// included) and the font's ascent above and descent below the baseline, all in
// points and not negative.
struct TRptTextMetrics {
  float Width = 0;
  float Ascent = 0;
  float Descent = 0;

  friend bool operator==(const TRptTextMetrics&, const TRptTextMetrics&) = default;
};

}  // namespace korvel
