// Grid tables and rich text of TPDFDrawing.

#include <algorithm>
#include <string>
#include <vector>

#include "android/PDFDrawing.h"
#include "android/PDFDrawingInternal.h"
#include "text/uRptTextLines.h"

namespace korvel {

using namespace pdfdrawing;

// Draws in three passes: the background, header and per-cell fills, then the border and grid lines
// over them, then the cell texts on top. CellTexts and CellStyles are read row by row, entry
// r*cols+c.
void TPDFDrawing::DrawTableToPDF(TPageCanvas* Canvas, float X, float Y, float Width, float Height, std::int32_t Rows,
                                 std::int32_t Cols, TAlphaColor LineColor, TAlphaColor BackColor, float LineWidth,
                                 const std::vector<std::string>& CellTexts, const std::string& FontName,
                                 float FontSize, const std::string& FontStyle, TAlphaColor TextColor,
                                 THorizontalAlign HAlign, TVerticalAlign VAlign, bool HeaderRow,
                                 TAlphaColor HeaderFill, bool HeaderBold, TAlphaColor HeaderTextColor,
                                 const std::vector<float>& ColWidths, const std::vector<float>& RowHeights,
                                 const std::vector<TCellStyle>& CellStyles) {
  if (!Canvas) return;
  // A Rows or Cols below 1 counts as 1, so there is always at least one cell, and xs and ys always
  // hold at least two edges.
  const int rows = std::max(Rows, 1), cols = std::max(Cols, 1);
  // A fill only where the colour shows.
  auto fillRect = [&](float L, float T, float R, float B, TAlphaColor C) {
    if (AlphaOf(C) != 0) Canvas->DrawRect({L, T, R, B}, FillPaint(C));
  };
  fillRect(X, Y, X + Width, Y + Height, BackColor);
  const TPaint line = StrokePaint(LineColor, LineWidth);

  std::vector<float> cw, rh;
  ComputeTrackSizes(Width, cols, ColWidths, cw);
  ComputeTrackSizes(Height, rows, RowHeights, rh);
  std::vector<float> xs(static_cast<size_t>(cols) + 1), ys(static_cast<size_t>(rows) + 1);
  xs[0] = X;
  for (int i = 0; i < cols; ++i) xs[i + 1] = xs[i] + cw[i];
  ys[0] = Y;
  for (int j = 0; j < rows; ++j) ys[j + 1] = ys[j] + rh[j];
  // The last edges are pinned to the box, so rounding in the summed float track sizes cannot leave
  // a gap or an overhang at the right or bottom border.
  xs[cols] = X + Width;
  ys[rows] = Y + Height;

  // The header band spans the first row across the whole width. Styled cell fills are drawn after
  // it, so they cover it.
  if (HeaderRow) fillRect(X, ys[0], X + Width, ys[1], HeaderFill);
  // Gives null past the end of CellStyles or for an entry without HasStyle, so a short style
  // vector leaves the remaining cells unstyled.
  auto styleAt = [&](int r, int c) -> const TCellStyle* {
    const size_t idx = static_cast<size_t>(r) * cols + c;
    return idx < CellStyles.size() && CellStyles[idx].HasStyle ? &CellStyles[idx] : nullptr;
  };
  if (!CellStyles.empty())
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c)
        if (const TCellStyle* st = styleAt(r, c)) fillRect(xs[c], ys[r], xs[c + 1], ys[r + 1], st->Fill);

  Canvas->DrawRect({X, Y, X + Width, Y + Height}, line);
  for (int i = 1; i < cols; ++i) Canvas->DrawLine(xs[i], Y, xs[i], Y + Height, line);
  for (int j = 1; j < rows; ++j) Canvas->DrawLine(X, ys[j], X + Width, ys[j], line);

  // The grid is already drawn, so a table without texts still shows its lines.
  if (CellTexts.empty()) return;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const size_t idx = static_cast<size_t>(r) * cols + c;
      if (idx >= CellTexts.size() || CellTexts[idx].empty()) continue;
      std::string style = FontStyle;
      TAlphaColor color = TextColor;
      THorizontalAlign ha = HAlign;
      // Precedence is cell style, then header row, then table defaults. A styled header cell takes
      // its own Bold, Italic, colour and alignment, not HeaderBold or HeaderTextColor. VAlign is
      // never overridden.
      if (HeaderRow && r == 0) {
        style = BuildFontStyle(HeaderBold, false);
        color = HeaderTextColor;
      }
      if (const TCellStyle* st = styleAt(r, c)) {
        style = BuildFontStyle(st->Bold, st->Italic);
        color = st->TextColor;
        ha = static_cast<THorizontalAlign>(st->HAlign);
      }
      const TPaint paint = TextPaint(FontName, style, FontSize, color);
      const TFontMetrics m = paint.GetFontMetrics();
      // OneLine joins line breaks, so each cell draws exactly one line, which is not cut to the
      // cell's width.
      const TLayoutLine text = SetLine(paint, OneLine(CellTexts[idx]));
      const float w = SetLineWidth(paint, text);
      const float cellW = xs[c + 1] - xs[c], cellH = ys[r + 1] - ys[r];
      // Left and right text get a 2-point inset; centred text gets none. With cellW 50 and w 30, a
      // centred text starts at xs[c]+10.
      float tx = xs[c] + 2;
      if (ha == haCenter) tx = xs[c] + (cellW - w) / 2;
      else if (ha == haRight) tx = xs[c + 1] - w - 2;
      float by = ys[r] - m.Ascent + 1;
      // Ascent lies above the baseline as a negative value, so Descent - Ascent is the text
      // height. With cellH 20, Ascent -9 and Descent 3, by = ys[r] + (20-12)/2 + 9 = ys[r]+13.
      if (VAlign == vaCenter) by = ys[r] + (cellH - (m.Descent - m.Ascent)) / 2 - m.Ascent;
      else if (VAlign == vaBottom) by = ys[r + 1] - m.Descent - 1;
      DrawSetLine(*Canvas, paint, text, tx, by);
    }
  }
}

namespace {

// Pieces of text up to and including one space; the last may have none.
std::vector<std::string> Tokenize(const std::string& S) {
  std::vector<std::string> tokens;
  size_t start = 0;
  while (start < S.size()) {
    size_t sp = S.find(' ', start);
    if (sp == std::string::npos) {
      tokens.push_back(S.substr(start));
      break;
    }
    // Each token keeps its trailing space, so measuring it includes the gap. "a b" gives "a " and
    // "b"; an empty S gives no tokens.
    tokens.push_back(S.substr(start, sp + 1 - start));
    start = sp + 1;
  }
  return tokens;
}

TPaint MakePaint(const TRTFRun& Run) {
  const char* style = Run.Bold && Run.Italic ? "BoldItalic" : Run.Bold ? "Bold" : Run.Italic ? "Italic" : "";
  return TextPaint(Run.FontName, style, Run.FontSize, Run.Color);
}

}  // namespace

// Runs flow left to right along shared lines. A NewPara run or a line break in a run's text
// advances 1.3 times the tallest height on the line; a wrap advances 1.2 times it.
void TPDFDrawing::DrawRichTextToPDF(TPageCanvas* Canvas, const std::vector<TRTFRun>& Runs, float X, float Y,
                                    float Width, float Height, TAlphaColor BackColor) {
  if (!Canvas) return;
  if (BackColor != 0) Canvas->DrawRect({X, Y, X + Width, Y + Height}, FillPaint(BackColor));
  if (Runs.empty()) return;
  // h tracks the tallest run on the current line. The first baseline comes from the first run's
  // ascent.
  float x = X, h = 0, baseline = 0;
  bool first = true;
  for (const TRTFRun& run : Runs) {
    const TPaint paint = MakePaint(run);
    const TFontMetrics m = paint.GetFontMetrics();
    const float t = m.Descent - m.Ascent;
    if (first) {
      baseline = Y - m.Ascent;
      h = t;
      first = false;
    } else if (run.NewPara) {
      x = X;
      // The advance uses the height of the line being left, then h restarts at this run's height.
      // With h 14, the baseline moves down 18.2.
      baseline += 1.3f * h;
      h = t;
    } else {
      h = std::max(h, t);
    }
    // Line breaks inside a run's text start new lines as paragraph marks do.
    const std::vector<std::string> pieces = SplitTextLines(run.Text);
    for (size_t p = 0; p < pieces.size(); ++p) {
      if (p > 0) {
        x = X;
        baseline += 1.3f * h;
        h = t;
      }
      const std::string piece = WithoutControlChars(pieces[p]);
      // A piece that needs shaping or reordering is laid out whole, wrapped to the
      // box; its first line goes on the current line when it fits there.
      const std::vector<TLayoutLine> laid = LaidOutParagraph(paint, piece, true, Width);
      for (std::size_t l = 0; l < laid.size(); ++l) {
        const float w = SetLineWidth(paint, laid[l]);
        // A line too wide for the box is still drawn when it starts at the left edge, so the loop
        // cannot get stuck there.
        if (l > 0 || (x + w > X + Width && x > X)) {
          x = X;
          baseline += 1.2f * h;
          h = t;
        }
        // Returning here also drops every later run, not just this piece.
        if (baseline + m.Descent > Y + Height) return;  // the box is full: nothing more
        DrawSetLine(*Canvas, paint, laid[l], x, baseline);
        x += w;
      }
      // An empty layout means the piece needs no shaping, so it is drawn token by token instead.
      if (!laid.empty()) continue;
      for (const std::string& token : Tokenize(piece)) {
        const float w = paint.MeasureText(token);
        if (x + w > X + Width && x > X) {
          // A spaces-only token that would overflow is dropped, so no wrapped line starts with
          // blanks.
          if (token.find_first_not_of(' ') == std::string::npos) continue;  // spaces at a line end
          x = X;
          baseline += 1.2f * h;
          h = t;
        }
        if (baseline + m.Descent > Y + Height) return;  // the box is full: nothing more
        Canvas->DrawText(token, x, baseline, paint);
        x += w;
      }
    }
  }
}

}  // namespace korvel
