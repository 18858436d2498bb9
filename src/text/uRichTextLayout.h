#pragma once

// Line layout of rich text (a memo's formatted runs) inside a box: lines broken at
// word boundaries, each line a row of pieces placed at their pen positions on one
// baseline, every piece in the font, size, style and colour of the run it comes from.
// The layout only measures, through the measuring function it is given; a canvas
// then paints the pieces where the layout put them, so that measuring and drawing
// always see the same lines.

#include <functional>
#include <string>
#include <vector>

#include "rtl/Color.h"
#include "text/uRTFParser.h"
#include "text/uRptFont.h"

namespace korvel {

// Measures one piece of a line as the target sets it (see TRptTextMetrics). Called
// with empty text for the metrics of an empty line's font.
using TMeasureTextRun = std::function<TRptTextMetrics(const std::string& Text, const TRptFont& Font)>;

// Space between the box's edges and the text, on all four sides, in points.
inline constexpr float kRichTextPadding = 2;
// Extra space between two lines, in points.
inline constexpr float kRichTextLineGap = 2;
// A line is at least this many times its largest font size high.
inline constexpr float kRichTextLineFactor = 1.3f;

// A stretch of one run's text on one line.
struct TRichTextPiece {
  std::string Text;  // UTF-8, without line breaks or other control characters
  TRptFont Font;
  TAlphaColor Color = 0;
  float X = 0;      // pen position from the box's left edge
  float Width = 0;  // advance

  friend bool operator==(const TRichTextPiece&, const TRichTextPiece&) = default;
};

struct TRichTextLine {
  std::vector<TRichTextPiece> Pieces;  // left to right; none on an empty line
  float Top = 0;       // from the box's top edge
  float Height = 0;    // the line's own height; the next line starts kRichTextLineGap below it
  float Baseline = 0;  // from the box's top edge: Top + the largest ascent on the line
};

struct TRichTextLayout {
  std::vector<TRichTextLine> Lines;
  // From the box's top edge to the bottom of the last line plus the bottom padding;
  // 0 without lines.
  float Height = 0;
};

// Lays Runs out in a box BoxWidth points wide.
//
// Paragraphs: a run with NewPara (other than the first run) and every line break
// inside a run's text (CR, LF, CR LF, VT, FF, NEL, U+2028, U+2029) start a new line;
// a paragraph with no text is an empty line in the font of the run it belongs to.
// Other control characters are left out; a tab is a space.
//
// Lines are filled greedily, word by word, inside the padding: a line may be broken
// after any run of spaces, also where the spaces and the words around them come
// from different runs, and a word may be made of several runs ("shipped" bold and
// "." plain stay together). A word that does not fit on a line that holds something
// starts the next line; the spaces before such a break are not set (they hang past
// the line's end), all other spaces are kept, at the start of a paragraph too. A word
// wider than the whole line is broken between characters (never before a combining
// mark), as many characters on each line as fit and at least one (spaces that start
// the line give way when not even one character fits after them).
//
// A line is as high as the larger of kRichTextLineFactor x the largest font size on
// it and the largest ascent plus the largest descent; its baseline lies the largest
// ascent below its top. The first line starts kRichTextPadding below the box's top,
// each further one kRichTextLineGap below the one before.
TRichTextLayout LayoutRichText(const std::vector<TRTFRun>& Runs, float BoxWidth, const TMeasureTextRun& Measure);

}  // namespace korvel
