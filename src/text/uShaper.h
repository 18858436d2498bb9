#pragma once

// Complex-script text: which lines need shaping, and shaping them.
// A line whose characters need it (Arabic, Hebrew, Syriac, Thaana, the Indic scripts,
// Thai, Lao, Tibetan, Myanmar, Khmer, or any bidi control) is split into bidi runs
// with FriBidi, each run is shaped with HarfBuzz against the font's own bytes, and
// the runs come back in visual (left-to-right drawing) order with the glyph indices,
// advances and offsets to draw. Every other line is set one glyph per character.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/Export.h"

namespace korvel {

class TFontFile;

// True when the UTF-8 text holds a character whose script needs shaping or
// reordering, or a bidi control. Pure ASCII text is answered from its bytes alone.
KORVEL_EXPORT bool NeedsShaping(std::string_view Utf8);

// Direction of a paragraph from its first strong character (Unicode rule P2/P3):
// true for right-to-left; text without strong characters is left-to-right.
KORVEL_EXPORT bool ParagraphIsRtl(std::string_view Utf8);

// How a line of text is set: glyph by glyph, or shaped in a paragraph that runs left
// to right or right to left.
enum class TLineShaping : unsigned char { None, Ltr, Rtl };

// One glyph in drawing order. Positions are in thousandths of an em, rounded.
struct TShapedGlyph {
  int Gid = 0;
  int Advance1000 = 0;
  int XOffset1000 = 0;
  int YOffset1000 = 0;
  // The characters of the glyph's cluster in logical order (bidi controls left out).
  std::u32string Text;
  // The characters this glyph stands for in ToUnicode: the character whose own glyph
  // it is, and for the first other glyph of the cluster the characters no glyph of
  // the cluster owns. Right-to-left, several characters are written in drawing
  // order, as readers turn drawn right-to-left text back into logical order.
  std::u32string Unicode;
  // Index in the line of the cluster's first character; the glyphs of one cluster
  // are next to each other.
  std::size_t Cluster = 0;
  // The cluster is this one glyph for exactly one character; other clusters carry
  // their characters as /ActualText.
  bool OneToOne = true;
  bool Rtl = false;
};

struct TShapedLine {
  std::vector<TShapedGlyph> Glyphs;  // left to right as drawn
  int Advance1000 = 0;               // sum of the advances
  std::u32string Logical;            // the line's characters in logical order, without bidi controls
};

// HarfBuzz face and font over one font file's bytes, with positions in font units.
class TShaper {
 public:
  explicit TShaper(const TFontFile& Font);
  ~TShaper();
  TShaper(const TShaper&) = delete;
  TShaper& operator=(const TShaper&) = delete;

  // Shapes one line (no line breaks) whose paragraph runs right to left when
  // ParagraphRtl is set. Runs of simple scripts (Latin, Greek, Cyrillic, digits,
  // punctuation) are shaped without kerning and ligatures, so that they look as
  // they do everywhere else in the document.
  TShapedLine Shape(std::string_view Utf8Line, bool ParagraphRtl) const;

 private:
  // Fills the Unicode of the glyphs of one shaped run.
  void AssignUnicode(std::vector<TShapedGlyph>::iterator First, std::vector<TShapedGlyph>::iterator Last) const;

  struct THb;
  std::unique_ptr<THb> FHb;
  int FUnitsPerEm;
};

}  // namespace korvel
