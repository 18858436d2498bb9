#include "draw/uRptDraw.h"

#include <algorithm>

#include "draw/uBarcodeCore.h"
#include "draw/uQRCodePack.h"
#include "rtl/Exception.h"

namespace korvel {
namespace {

void FillBackground(IRptCanvas& Canvas, const TRectF& R, TAlphaColor BackColor) {
  if (!IsTranspColor(BackColor)) Canvas.FillRect(R, BackColor);
}

// Paints a width list across R: module = R.Width / sum of widths; elements alternate
// bar and space, starting with a bar when StartWithBar; every bar of width 1 or more
// is one rectangle over the full height of R. Edges are placed from their module
// count (as DrawModules does), so long symbols do not drift past R.
void DrawWidths(IRptCanvas& Canvas, const TRectF& R, TAlphaColor Color, const std::vector<int>& Widths,
                bool StartWithBar) {
  long total = 0;
  for (int w : Widths) total += w;
  if (total < 1) return;
  const float module = R.Width() / static_cast<float>(total);
  long at = 0;
  bool bar = StartWithBar;
  for (int w : Widths) {
    if (bar && w >= 1)
      Canvas.FillRect(TRectF(R.Left + static_cast<float>(at) * module, R.Top,
                             R.Left + static_cast<float>(at + w) * module, R.Bottom),
                      Color);
    at += w;
    bar = !bar;
  }
}

// One rectangle per dark module; adjacent modules are not merged.
void DrawModules(IRptCanvas& Canvas, const TRectF& R, TAlphaColor Color, const std::string& Modules) {
  if (Modules.empty()) return;
  const float module = R.Width() / static_cast<float>(Modules.size());
  for (size_t i = 0; i < Modules.size(); ++i) {
    if (Modules[i] != '1') continue;
    const float x = R.Left + static_cast<float>(i) * module;
    Canvas.FillRect(TRectF(x, R.Top, R.Left + static_cast<float>(i + 1) * module, R.Bottom), Color);
  }
}

}  // namespace

// ---- Linear barcodes ------------------------------------------------------------

void DrawCode128(IRptCanvas& Canvas, const std::string& Text, const TRectF& R, TAlphaColor BarColor,
                 TAlphaColor BackColor) {
  FillBackground(Canvas, R, BackColor);
  // Every symbol has an even number of elements except the final stop, so the
  // alternation over the whole list matches the bars of each symbol.
  DrawWidths(Canvas, R, BarColor, Code128Widths(Text), true);
}

void DrawCode39(IRptCanvas& Canvas, const std::string& Text, const TRectF& R, TAlphaColor BarColor,
                TAlphaColor BackColor) {
  FillBackground(Canvas, R, BackColor);
  if (Text.empty()) return;
  DrawWidths(Canvas, R, BarColor, Code39Widths(Text), true);
}

void DrawEAN13(IRptCanvas& Canvas, const std::string& Text, const TRectF& R, TAlphaColor BarColor,
               TAlphaColor BackColor) {
  FillBackground(Canvas, R, BackColor);
  DrawModules(Canvas, R, BarColor, EAN13Modules(Text));
}

void DrawEAN8(IRptCanvas& Canvas, const std::string& Text, const TRectF& R, TAlphaColor BarColor,
              TAlphaColor BackColor) {
  FillBackground(Canvas, R, BackColor);
  DrawModules(Canvas, R, BarColor, EAN8Modules(Text));
}

void DrawITF(IRptCanvas& Canvas, const std::string& Text, const TRectF& R, TAlphaColor BarColor,
             TAlphaColor BackColor) {
  FillBackground(Canvas, R, BackColor);
  DrawWidths(Canvas, R, BarColor, ITFWidths(Text), true);
}

void DrawCodabar(IRptCanvas& Canvas, const std::string& Text, const TRectF& R, TAlphaColor BarColor,
                 TAlphaColor BackColor) {
  FillBackground(Canvas, R, BackColor);
  DrawWidths(Canvas, R, BarColor, CodabarWidths(Text), true);
}

void DrawBarcode(IRptCanvas& Canvas, const std::string& Text, const TRectF& R, TAlphaColor BarColor,
                 TAlphaColor BackColor, bool ShowText) {
  TRectF bars = R;
  std::string human;
  if (ShowText) {
    human = BarcodeHumanText(Text);
    if (!human.empty()) {
      float textH = std::min(R.Height() * 0.18f, 14.0f);
      if (textH < 7) textH = std::min(7.0f, R.Height() * 0.5f);
      bars.Bottom = R.Bottom - textH;
    }
  }
  FillBackground(Canvas, R, BackColor);

  const TBarcodeData b = SplitBarcodeText(Text);
  constexpr TAlphaColor none = 0;
  switch (b.Kind) {
    case TBarcodeKind::Code128: DrawCode128(Canvas, b.Data, bars, BarColor, none); break;
    case TBarcodeKind::Code39: DrawCode39(Canvas, b.Data, bars, BarColor, none); break;
    case TBarcodeKind::EAN13: DrawEAN13(Canvas, b.Data, bars, BarColor, none); break;
    case TBarcodeKind::EAN8: DrawEAN8(Canvas, b.Data, bars, BarColor, none); break;
    case TBarcodeKind::ITF: DrawITF(Canvas, b.Data, bars, BarColor, none); break;
    case TBarcodeKind::Codabar: DrawCodabar(Canvas, b.Data, bars, BarColor, none); break;
  }

  if (!human.empty() && bars.Bottom < R.Bottom) {
    const float fontSize = (R.Bottom - bars.Bottom) * 0.8f;
    Canvas.DrawText(human, TRectF(R.Left, bars.Bottom, R.Right, R.Bottom), RptFont("Arial", fontSize, false, false),
                    rhaCenter, rvaCenter, false, BarColor);
  }
}

// ---- Tables ---------------------------------------------------------------------

TRptTableStyle TableStyleOf(const TReportElement& Elem) {
  TRptTableStyle s;
  s.HeaderRow = Elem.HeaderRow;
  s.HeaderFill = Elem.HeaderFill;
  s.HeaderBold = Elem.HeaderBold;
  s.HeaderTextColor = Elem.HeaderTextColor;
  s.ColWidths = Elem.ColWidths;
  s.RowHeights = Elem.RowHeights;
  s.CellStyles = Elem.CellStyles;
  return s;
}

TRptTableStyle DefaultTableStyle() {
  TRptTableStyle s;
  s.HeaderRow = false;
  s.HeaderFill = 0;
  s.HeaderBold = true;
  s.HeaderTextColor = 0xFF000000;
  return s;
}

void DrawTable(IRptCanvas& Canvas, const TRectF& R, std::int32_t Rows, std::int32_t Cols, TAlphaColor LineColor,
               TAlphaColor BackColor, float LineWidth, const std::vector<std::string>& Cells, const TRptFont& Font,
               TAlphaColor TextColor, TRptHorzAlign HA, TRptVertAlign VA, const TRptTableStyle& Style) {
  if (Rows <= 0 || Cols <= 0) return;
  FillBackground(Canvas, R, BackColor);

  std::vector<float> widths, heights;
  ComputeTrackSizes(R.Width(), Cols, Style.ColWidths, widths);
  ComputeTrackSizes(R.Height(), Rows, Style.RowHeights, heights);
  const size_t nCols = static_cast<size_t>(Cols);
  const size_t nRows = static_cast<size_t>(Rows);
  std::vector<float> X(nCols + 1), Y(nRows + 1);
  X[0] = R.Left;
  for (size_t i = 0; i < nCols; ++i) X[i + 1] = X[i] + widths[i];
  Y[0] = R.Top;
  for (size_t j = 0; j < nRows; ++j) Y[j + 1] = Y[j] + heights[j];
  X[nCols] = R.Right;
  Y[nRows] = R.Bottom;

  if (Style.HeaderRow && !IsTranspColor(Style.HeaderFill))
    Canvas.FillRect(TRectF(R.Left, Y[0], R.Right, Y[1]), Style.HeaderFill);

  // Cell indexes are row * Cols + column, computed in size_t: a large grid must not
  // overflow into a wrong or negative index.
  const std::vector<TCellStyle>& styles = Style.CellStyles;
  if (!styles.empty()) {
    for (size_t r = 0; r < nRows; ++r) {
      if (r * nCols >= styles.size()) break;
      for (size_t c = 0; c < nCols; ++c) {
        const size_t idx = r * nCols + c;
        if (idx >= styles.size()) break;
        const TCellStyle& cs = styles[idx];
        if (cs.HasStyle && !IsTranspColor(cs.Fill)) Canvas.FillRect(TRectF(X[c], Y[r], X[c + 1], Y[r + 1]), cs.Fill);
      }
    }
  }

  Canvas.StrokeRect(R, LineColor, LineWidth);
  for (size_t i = 1; i < nCols; ++i) Canvas.DrawLine(TPointF(X[i], R.Top), TPointF(X[i], R.Bottom), LineColor, LineWidth);
  for (size_t j = 1; j < nRows; ++j) Canvas.DrawLine(TPointF(R.Left, Y[j]), TPointF(R.Right, Y[j]), LineColor, LineWidth);

  if (Cells.empty()) return;
  for (size_t r = 0; r < nRows; ++r) {
    if (r * nCols >= Cells.size()) break;
    for (size_t c = 0; c < nCols; ++c) {
      const size_t idx = r * nCols + c;
      if (idx >= Cells.size()) break;
      const std::string& text = Cells[idx];
      if (text.empty()) continue;
      TRptFont font = Font;
      TAlphaColor color = TextColor;
      TRptHorzAlign align = HA;
      if (Style.HeaderRow && r == 0) {
        font.Bold = Style.HeaderBold;
        color = Style.HeaderTextColor;
      }
      if (idx < styles.size() && styles[idx].HasStyle) {
        const TCellStyle& cs = styles[idx];
        font.Bold = cs.Bold;
        font.Italic = cs.Italic;
        color = cs.TextColor;
        align = cs.HAlign;
      }
      Canvas.DrawText(text, TRectF(X[c] + 2, Y[r] + 1, X[c + 1] - 2, Y[r + 1] - 1), font, align, VA, false, color);
    }
  }
}

// ---- QR codes -------------------------------------------------------------------

void DrawQRCode(IRptCanvas& Canvas, const std::string& Text, const TRectF& R, TAlphaColor FgColor,
                TAlphaColor BackColor) {
  FillBackground(Canvas, R, BackColor);
  TZXingQRCode qr;
  qr.SetQuietZone(4);
  qr.SetEncoding(qrUTF8NoBOM);
  qr.SetErrorLevels(ecL);
  try {
    qr.SetData(Text.empty() ? std::string("?") : Text);
  } catch (const Exception&) {
    return;  // data the encoder cannot take: the element shows its background only
  }
  const std::int32_t n = qr.Rows();
  if (n == 0) return;
  const float module = std::min(R.Width(), R.Height()) / static_cast<float>(n);
  const float size = static_cast<float>(n) * module;
  const float left = R.Left + (R.Width() - size) / 2;
  const float top = R.Top + (R.Height() - size) / 2;
  for (std::int32_t r = 0; r < n; ++r) {
    for (std::int32_t c = 0; c < n; ++c) {
      if (!qr.GetIsBlack(r, c)) continue;
      Canvas.FillRect(TRectF(left + static_cast<float>(c) * module, top + static_cast<float>(r) * module,
                             left + static_cast<float>(c + 1) * module, top + static_cast<float>(r + 1) * module),
                      FgColor);
    }
  }
}

}  // namespace korvel
