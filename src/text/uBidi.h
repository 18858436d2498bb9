#pragma once

// Bidirectional text: embedding levels resolved once for a whole paragraph, then
// each line of it reordered on its own (trailing whitespace and separators back to
// the paragraph's level, then the runs reversed from the highest level down).

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "rtl/Export.h"
#include "text/uTextDirection.h"

namespace korvel {


// One line of a paragraph in visual order.
struct TBidiLine {
  // Levels of the line's characters (index 0 is the line's first character), with
  // whitespace before separators and at the line's end at the paragraph level.
  std::vector<std::uint8_t> Levels;
  // Paragraph indices of the line's characters from left to right. Characters that
  // take no part in the order (embedding and override controls, boundary neutrals
  // such as ZWJ and the soft hyphen) are left out.
  std::vector<std::size_t> Order;
};

class KORVEL_EXPORT TBidiParagraph {
 public:
  // Resolves the levels of Text, one paragraph (a paragraph separator inside it is
  // handled like one at a line's end). Raises Exception when the levels cannot be
  // resolved.
  TBidiParagraph(std::u32string_view Text, TTextDirection Direction);

  std::size_t Size() const { return FLevels.size(); }
  // 0 for a left-to-right paragraph, 1 for a right-to-left one.
  std::uint8_t BaseLevel() const { return FBaseLevel; }
  bool IsRtl() const { return FBaseLevel % 2 != 0; }
  // Resolved level of every character, before any line is cut.
  const std::vector<std::uint8_t>& Levels() const { return FLevels; }
  // True when the character has no place in the visual order (explicit embedding
  // and override controls and boundary neutrals).
  bool IsRemoved(std::size_t I) const;
  // True when no character of the paragraph needs reordering: every level is 0.
  bool IsAllLtr() const { return FAllLtr; }

  // The line [Start, End) of the paragraph, levels after the line rule and order.
  TBidiLine Line(std::size_t Start, std::size_t End) const;

 private:
  std::vector<std::uint32_t> FTypes;  // FriBidi character types
  std::vector<std::uint8_t> FLevels;
  std::uint8_t FBaseLevel = 0;
  bool FAllLtr = true;
};

// Direction of a paragraph with Auto: the first strong character that lies outside
// every isolate (LRI, RLI, FSI ... PDI) and before any paragraph separator; true for
// right to left.
KORVEL_EXPORT bool FirstStrongIsRtl(std::u32string_view Text);

}  // namespace korvel
