#pragma once

// Line breaks and control characters in the texts that reach a report canvas. Every
// canvas and every layout that places text line by line cuts lines with these rules,
// so that measuring a text and drawing it always see the same lines, and no control
// character is ever set as a glyph.

#include <string>
#include <string_view>
#include <vector>
#include "rtl/Export.h"

namespace korvel {

// True when S holds a line break: CR, LF, VT, FF, NEL (U+0085), LINE SEPARATOR
// (U+2028) or PARAGRAPH SEPARATOR (U+2029).
bool HasLineBreak(std::string_view S);

// Length in bytes of the line break that starts at byte I of S (a CR LF pair is one
// break), or 0 when none starts there.
KORVEL_EXPORT std::size_t LineBreakAt(std::string_view S, std::size_t I);

// S cut at its line breaks, each CR LF pair counting as one break. A text without
// breaks (the empty text included) is its own only line; a break at the end gives an
// empty last line.
KORVEL_EXPORT std::vector<std::string> SplitTextLines(std::string_view S);

// One line made fit to be set in a font: a tab becomes a space and the other control
// characters (U+0000-U+001F, U+007F-U+009F) are left out. A line without control
// characters comes back unchanged.
KORVEL_EXPORT std::string WithoutControlChars(std::string Line);

}  // namespace korvel
