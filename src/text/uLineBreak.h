#pragma once

// Where a line of text may end: the Unicode line-breaking rules, with dictionary
// breaks inside words of the scripts written without spaces (Thai, Lao, Khmer,
// Myanmar) and between the characters of Chinese and Japanese, as ICU's line
// break iterator finds them; and where a word too long for any line may be cut.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "rtl/Export.h"

namespace korvel {

// For a paragraph of N characters, N + 1 flags: [i] is set when a line may end
// before character i (0 < i < N). [0] and [N] are never set. Hard line breaks are
// cut before the paragraph reaches here; one inside it still allows a break after it.
KORVEL_EXPORT std::vector<std::uint8_t> LineBreakOpportunities(std::u32string_view Text);

// The same N + 1 flags for the boundaries of user-perceived characters: where an
// overlong word may be cut without splitting a letter from its marks.
KORVEL_EXPORT std::vector<std::uint8_t> CharacterBoundaries(std::u32string_view Text);

}  // namespace korvel
