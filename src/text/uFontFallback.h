#pragma once

// Font fallback: for a character the chosen face lacks, the installed face that has
// it and is closest to the chosen one in family kind, weight and slant, in the order
// fontconfig sorts the installed faces for that family and style (its aliases put
// faces of the same kind first). Answers are kept for the life of the process; any
// thread may ask.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/Export.h"
#include "text/uTextFace.h"

namespace korvel {

// The file of the installed face for C when a text asks for Family in the style
// (Bold, Italic) and that face lacks it; "" when no installed face has C. Only faces
// the font reader loads are chosen: single-face TrueType and OpenType files.
KORVEL_EXPORT std::string FindFallbackFontFile(char32_t C, const std::string& Family, bool Bold, bool Italic);

// Cuts [Start, End) of Text into spans by face, as a face chooser of the text layout
// does: a character Default has stays in Default; one it lacks goes to the face
// FaceFor gives (Default when that is null). Characters that draw nothing of their
// own (combining marks, joiners, variation selectors, bidi controls, spaces) stay in
// the face of the character before them, so that they are shaped with it.
KORVEL_EXPORT void SplitByCoverage(std::u32string_view Text, std::size_t Start, std::size_t End, ITextFace& Default,
                                   const std::function<ITextFace*(char32_t)>& FaceFor, std::vector<TFaceSpan>& Out);

}  // namespace korvel
