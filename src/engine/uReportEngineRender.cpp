// Drawing of a band's elements on the pipeline's canvas: geometry, colours and
// minimum widths of every element kind, edit borders, check marks, the memo run
// layout, pictures and static tables; and the height a growing band measures for an
// element's text.

#include <algorithm>
#include <string>
#include <vector>

#include "draw/uRptCanvas.h"
#include "draw/uRptDraw.h"
#include "engine/uReportBudgetPlace.h"
#include "text/uRptTextLines.h"
#include "text/uRTFParser.h"
#include "text/uRichTextLayout.h"
#include "engine/uReportEngineRun.h"
#include "rtl/Paths.h"
#include "rtl/TBitmap.h"

namespace korvel {

namespace {

// Lines of rectangles, edit borders and shapes are never thinner than this.
constexpr float kMinLineWidth = 0.5f;

float LineWidth(float W) { return std::max(W, kMinLineWidth); }

// An edit's text is set this far inside its box.
constexpr float kEditInsetLeft = 3;
constexpr float kEditInsetTop = 2;
constexpr float kEditInsetRight = 2;
constexpr float kEditInsetBottom = 2;

void DrawEditBorder(IRptCanvas& C, const TReportElement& El, const TRectF& R) {
  const float w = LineWidth(El.BorderWidth);
  if (El.BorderTop && El.BorderRight && El.BorderBottom && El.BorderLeft) {
    C.StrokeRect(R, El.BorderColor, w);
    return;
  }
  if (El.BorderTop) C.DrawLine({R.Left, R.Top}, {R.Right, R.Top}, El.BorderColor, w);
  if (El.BorderRight) C.DrawLine({R.Right, R.Top}, {R.Right, R.Bottom}, El.BorderColor, w);
  if (El.BorderBottom) C.DrawLine({R.Left, R.Bottom}, {R.Right, R.Bottom}, El.BorderColor, w);
  if (El.BorderLeft) C.DrawLine({R.Left, R.Top}, {R.Left, R.Bottom}, El.BorderColor, w);
}

// Check box (square) or radio button (round): a box of at most 14 points at the left
// edge, centred vertically, with the caption to its right.
void DrawCheckMark(IRptCanvas& C, const TReportElement& El, const TRectF& R, const TRptFont& F, const std::string& T,
                   bool Round) {
  const float X = R.Left, Y = R.Top;
  const float s = std::min(El.Height, 14.0f);
  const float top = Y + (El.Height - s) / 2;
  const TRectF B(X, top, X + s, top + s);
  if (!IsTranspColor(El.BackColor)) C.FillRect(R, El.BackColor);
  if (Round) {
    C.DrawEllipse(B, El.BorderColor, 0, 1);
    if (El.Checked) {
      const float inset = 0.28f * s;
      C.DrawEllipse(TRectF(B.Left + inset, B.Top + inset, B.Right - inset, B.Bottom - inset), 0, El.TextColor, 0);
    }
  } else {
    C.StrokeRect(B, El.BorderColor, 1);
    if (El.Checked) {
      const TPointF p1(B.Left + 0.2f * s, B.Top + 0.5f * s);
      const TPointF p2(B.Left + 0.45f * s, B.Bottom - 0.22f * s);
      const TPointF p3(B.Right - 0.15f * s, B.Top + 0.2f * s);
      C.DrawLine(p1, p2, El.TextColor, 1.5f);
      C.DrawLine(p2, p3, El.TextColor, 1.5f);
    }
  }
  C.DrawText(T, TRectF(B.Right + 4, Y, X + El.Width, Y + El.Height), F, rhaLeft, El.VertAlign, false, El.TextColor);
}

// Plain memo text (one run): placed left to right, a new line at each line break
// inside it (a multi-line field value) and when a piece does not fit on a line that
// already holds something. Pieces are split only at their line breaks, and nothing is
// clipped.
void DrawMemoRuns(IRptCanvas& C, const std::vector<TRTFRun>& Runs, const TRectF& R) {
  float x = R.Left + 2, y = R.Top + 2, h = 0;
  const auto newLine = [&] {
    x = R.Left + 2;
    y += h + 2;
    h = 0;
  };
  bool first = true;
  for (const TRTFRun& run : Runs) {
    if (run.NewPara && !first) newLine();
    first = false;
    const TRptFont G = RptFont(run.FontName, run.FontSize, run.Bold, run.Italic);
    const std::vector<std::string> pieces = SplitTextLines(run.Text);
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      if (k > 0) newLine();
      h = std::max(h, 1.3f * run.FontSize);
      const std::string& piece = pieces[k];
      if (piece.empty()) continue;  // an empty line keeps its height
      const float w = C.MeasureText(piece, G).Width();
      if (x + w > R.Right - 2 && x > R.Left + 2) {
        x = R.Left + 2;
        y += h + 2;
        h = 1.3f * run.FontSize;
      }
      C.DrawText(piece, TRectF(x, y, x + w + 2, y + h), G, rhaLeft, rvaTop, false, run.Color);
      x += w;
    }
  }
}

// Rich text wrapped inside the memo's box by the shared layout, each piece set at
// its place on its line's baseline and clipped to the box; lines that start below
// the box are not set.
void DrawRichText(IRptCanvas& C, const std::vector<TRTFRun>& Runs, const TRectF& R) {
  const TRichTextLayout layout = LayoutRichText(
      Runs, R.Width(), [&C](const std::string& S, const TRptFont& F) { return C.MeasureTextRun(S, F); });
  for (const TRichTextLine& line : layout.Lines) {
    if (R.Top + line.Top > R.Bottom) break;
    for (const TRichTextPiece& piece : line.Pieces)
      C.DrawTextRun(piece.Text, R.Left + piece.X, R.Top + line.Baseline, piece.Font, piece.Color, R);
  }
}

// The picture file at `path` (found through the engine's file rule); none draws nothing.
void DrawImageElement(IRptCanvas& C, const TReportElement& El, const TRectF& R, const std::string& path) {
  if (path.empty() || !FileExists(path)) return;
  const TBitmap bmp = TBitmap::FromFile(path);
  C.DrawImage(R, &bmp, El.ImageScale);
}

}  // namespace

float TReportEngineRun::CvGrowHeight(const TReportElement& El) {
  if (!FCvCanvas) return 0;
  const bool label = El.ElemType == retLabel;
  if (!label && El.ElemType != retEdit) return 0;
  const std::string text = E.ResolveText(El);
  if (text.empty()) return 0;
  // Without wrapping only line breaks add lines; a single line never grows the band.
  if (!(label && El.WordWrap) && !HasLineBreak(text)) return 0;
  return CvTextHeight(El, text);
}

float TReportEngineRun::CvTextHeight(const TReportElement& El, const std::string& Text) {
  if (!FCvCanvas) return 0;
  const TRptFont F = ElementFont(El);
  // Measured in the box CvRenderEl draws into, so that a box of this height shows
  // every line the drawing sets.
  if (El.ElemType == retLabel && El.WordWrap) return FCvCanvas->MeasureWrappedHeight(Text, El.Width, F);
  const float lines = FCvCanvas->MeasureText(Text, F).Height();
  return El.ElemType == retLabel ? lines : lines + kEditInsetTop + kEditInsetBottom;
}

void TReportEngineRun::CvRenderBand(const TReportBand& Band, float Y, bool Grown) {
  const TAggBandScope band(*this, Band);
  const bool grow = Grown && Band.AutoGrow && FCvCanvas && !FCvCountOnly;
  for (const auto& el : Band.Elements()) {
    const TReportBudgetPlaceScope place(&FCvBudgetWhere, FCvBandSrc, &Band, el.get());
    if (grow) {
      // The band grew for this text (CvCalcBandHeight); the element grows with it so
      // that the text is not cut off at the element's design height.
      const float need = CvGrowHeight(*el);
      if (need > el->Height) {
        TReportElement grown = *el;
        grown.Height = need;
        CvRenderEl(grown, FCvPage->MarginLeft, Y);
        continue;
      }
    }
    CvRenderEl(*el, FCvPage->MarginLeft, Y);
  }
}

void TReportEngineRun::CvRenderEl(const TReportElement& El, float OriginX, float OriginY, const std::string* Text) {
  if (FCvCountOnly || !FCvCanvas) return;
  IRptCanvas& C = *FCvCanvas;
  const float X = OriginX + El.Left + FCvBaseX;
  const float Y = OriginY + El.Top;
  const TRectF R(X, Y, X + El.Width, Y + El.Height);
  const TRptFont F = ElementFont(El);

  switch (El.ElemType) {
    case retLabel:
      if (!IsTranspColor(El.BackColor)) C.FillRect(R, El.BackColor);
      C.DrawText(Text ? *Text : E.ResolveText(El), R, F, El.HorzAlign, El.VertAlign, El.WordWrap, El.TextColor);
      break;
    case retEdit:
      if (!IsTranspColor(El.BackColor)) C.FillRect(R, El.BackColor);
      DrawEditBorder(C, El, R);
      C.DrawText(Text ? *Text : E.ResolveText(El),
                 TRectF(R.Left + kEditInsetLeft, R.Top + kEditInsetTop, R.Right - kEditInsetRight,
                        R.Bottom - kEditInsetBottom),
                 F, rhaLeft, rvaCenter, false, El.TextColor);
      break;
    case retRectangle:
      if (!IsTranspColor(El.FillColor)) C.FillRect(R, El.FillColor);
      if (!IsTranspColor(El.StrokeColor)) C.StrokeRect(R, El.StrokeColor, LineWidth(El.StrokeWidth));
      break;
    case retRoundRect:
      C.DrawRoundRect(R, El.CornerX, El.CornerY, El.StrokeColor, El.FillColor, El.StrokeWidth);
      break;
    case retEllipse:
    case retCircle:
      C.DrawEllipse(R, El.StrokeColor, El.FillColor, El.StrokeWidth);
      break;
    case retLine:
      C.DrawLine({X, Y}, {OriginX + El.X2 + FCvBaseX, OriginY + El.Y2}, El.StrokeColor, LineWidth(El.StrokeWidth));
      break;
    case retCheckBox:
    case retRadioButton:
      DrawCheckMark(C, El, R, F, E.ResolveText(El), El.ElemType == retRadioButton);
      break;
    case retMemo: {
      if (!IsTranspColor(El.BackColor)) C.FillRect(R, El.BackColor);
      const std::string text = E.ResolveText(El);
      const std::vector<TRTFRun> runs = ParseRTFRuns(text, El.FontName, El.FontSize, El.TextColor);
      if (IsRichText(text))
        DrawRichText(C, runs, R);
      else
        DrawMemoRuns(C, runs, R);
      break;
    }
    case retImage:
      DrawImageElement(C, El, R, E.ResolveReportFile(rfkPicture, El.ImageFile));
      break;
    case retBarcode:
      DrawBarcode(C, E.ResolveText(El), R, El.TextColor, El.BackColor, El.ShowBarcodeText);
      break;
    case retQRCode: {
      // A text that comes out empty (a field without a value) draws no symbol.
      const std::string text = E.ResolveText(El);
      if (!text.empty())
        DrawQRCode(C, text, R, El.TextColor, El.BackColor);
      else if (!IsTranspColor(El.BackColor))
        C.FillRect(R, El.BackColor);
      break;
    }
    case retTable:
      // A table with a data field is a data table, drawn by the band walk.
      if (El.DataField.empty()) {
        std::vector<std::string> texts;
        texts.reserve(El.CellTexts.size());
        for (const std::string& t : El.CellTexts) texts.push_back(E.ResolveCellText(t));
        DrawTable(C, R, El.Rows, El.Cols, El.StrokeColor, El.FillColor, El.StrokeWidth, texts, F, El.TextColor,
                  El.HorzAlign, El.VertAlign, TableStyleOf(El));
      }
      break;
    case retSubreport:
      // A flowing subreport is walked by the band walk.
      if (!El.SubReportFlow) CvRenderSubreport(El, X, Y);
      break;
    default:
      break;
  }
}

}  // namespace korvel
