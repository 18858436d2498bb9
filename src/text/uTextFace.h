#pragma once

// A font face as the text layout sees it: glyphs by character, their advances as the
// output sets them, and the font file's bytes for shaping.

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace korvel {

class ITextFace {
 public:
  virtual ~ITextFace() = default;
  // Glyph index of a character, 0 when the face has none.
  virtual int GlyphOf(char32_t C) = 0;
  // Advance of a glyph in thousandths of an em, as the output writes it.
  virtual int Advance1000(int Gid) = 0;
  // The whole font file (it must stay unchanged while the face lives) and the face's
  // index in it.
  virtual std::string_view FontData() const = 0;
  virtual unsigned FaceIndex() const { return 0; }
};

// A stretch of a paragraph set in one face: characters up to End (exclusive).
struct TFaceSpan {
  std::size_t End = 0;
  ITextFace* Face = nullptr;
};

// Chooses the faces for the characters [Start, End) of Text, whose element asks for
// Default: appends spans in order, the last ending at End. Without a chooser every
// character is set in Default.
using TFaceChooser = std::function<void(std::u32string_view Text, std::size_t Start, std::size_t End,
                                        ITextFace& Default, std::vector<TFaceSpan>& Out)>;

}  // namespace korvel
