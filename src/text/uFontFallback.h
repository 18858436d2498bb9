#pragma once

// Font fallback: for a character the chosen face lacks, the installed face that has
// it and is closest to the chosen one in family kind, weight and slant, in the order
// fontconfig sorts the installed faces for that family and style (its aliases put
// faces of the same kind first). Answers are kept for the life of the process; any
// thread may ask.

#include <string>

#include "rtl/Export.h"

namespace korvel {

// The file of the installed face for C when a text asks for Family in the style
// (Bold, Italic) and that face lacks it; "" when no installed face has C. Only faces
// the font reader loads are chosen: single-face TrueType and OpenType files.
KORVEL_EXPORT std::string FindFallbackFontFile(char32_t C, const std::string& Family, bool Bold, bool Italic);

}  // namespace korvel
