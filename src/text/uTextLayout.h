#pragma once

// Text laid out once for every output: a text is cut into paragraphs at its hard
// line breaks; each paragraph gets its bidi levels, is itemized by level, script and
// face, shaped once, broken into lines at the Unicode line-break opportunities over
// the shaped advances, and each line is reordered for display. A canvas only paints
// the result: measuring and drawing a text always see the same lines.
//
// A paragraph that needs neither shaping nor reordering (no complex script, no
// combining mark, no bidi control, left to right) is set glyph by glyph: its lines
// carry only their text, one glyph per character.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Export.h"
#include "text/uBidi.h"
#include "text/uTextFace.h"

namespace korvel {

// One glyph of a shaped line. Positions are in thousandths of an em, rounded.
struct TLayoutGlyph {
  int Gid = 0;
  int Advance1000 = 0;
  int XOffset1000 = 0;
  int YOffset1000 = 0;
  // Paragraph index of the first character of the glyph's cluster; the glyphs of one
  // cluster are next to each other.
  std::size_t Cluster = 0;
  // The characters of the cluster in logical order (bidi controls left out).
  std::u32string Text;
  // The characters this glyph stands for on its own: the character whose own glyph
  // it is, and for the first other glyph of the cluster the characters no glyph of
  // the cluster owns. Right to left, several characters are in drawing order.
  std::u32string Unicode;
  // The cluster is this one glyph for exactly one character.
  bool OneToOne = true;
  bool Rtl = false;
};

// Glyphs of one face and one direction, left to right as drawn.
struct TGlyphRun {
  ITextFace* Face = nullptr;
  std::uint8_t Level = 0;  // bidi level: odd runs right to left
  std::vector<TLayoutGlyph> Glyphs;
  int Advance1000 = 0;
};

struct TLayoutLine {
  // The line's characters in logical order: a tab is a space, soft hyphens are
  // left out, and a line broken at a soft hyphen ends with a hyphen.
  std::string Text;
  // False: Text is set glyph by glyph, left to right, in the paragraph's face.
  // True: Runs hold the glyphs.
  bool Shaped = false;
  std::vector<TGlyphRun> Runs;  // left to right
  int Advance1000 = 0;          // the whole line
  bool Rtl = false;             // the paragraph runs right to left
};

struct TTextBlockStyle {
  ITextFace* Face = nullptr;  // the element's face (required)
  float Size = 0;             // points
  TTextDirection Direction = TTextDirection::Auto;
  bool Wrap = false;          // break lines to fit Width
  float Width = 0;            // room for a line, in points (with Wrap)
};

class KORVEL_EXPORT TTextLayouter {
 public:
  TTextLayouter();
  ~TTextLayouter();
  TTextLayouter(const TTextLayouter&) = delete;
  TTextLayouter& operator=(const TTextLayouter&) = delete;

  // Faces for runs of characters (font fallback); without one, the element's face.
  void SetFaceChooser(TFaceChooser Chooser) { FChooser = std::move(Chooser); }

  // The lines of S: one paragraph per hard line break (text/uRptTextLines.h rules),
  // control characters other than the tab left out. With Wrap, lines are filled
  // greedily up to Style.Width at the break opportunities; whitespace where a line
  // is broken hangs past its end and is not set; a word wider than a line is cut
  // between characters (never before a mark), at least one character a line. An
  // empty S gives one empty line.
  std::vector<TLayoutLine> Layout(const std::string& S, const TTextBlockStyle& Style);

  struct TShaperCache;

 private:
  TFaceChooser FChooser;
  std::unique_ptr<TShaperCache> FShapers;
};

// True when a paragraph is laid out glyph by glyph: nothing in it needs shaping,
// reordering or mark positioning (checked on the characters alone).
KORVEL_EXPORT bool IsPlainText(std::u32string_view Text);

}  // namespace korvel
