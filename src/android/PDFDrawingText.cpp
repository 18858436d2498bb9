// Labels, edits, check boxes and radio buttons of TPDFDrawing, and the wrapped-text
// measurement.

#include <cmath>
#include <string>
#include <vector>

#include "android/PDFDrawing.h"
#include "android/PDFDrawingInternal.h"
#include "text/uRptTextLines.h"

namespace korvel {

namespace pdfdrawing {

TPaint TextPaint(const std::string& FontName, const std::string& Style, float Size, TAlphaColor Color) {
  TPaint p;
  p.Typeface = CreateTypeface(FontName, Style);
  p.TextSize = Size;
  p.Color = Color;
  return p;
}

TPaint FillPaint(TAlphaColor Color) {
  TPaint p;
  p.Color = Color;
  p.Style = TPaintStyle::Fill;
  return p;
}

TPaint StrokePaint(TAlphaColor Color, float Width) {
  TPaint p;
  p.Color = Color;
  p.Style = TPaintStyle::Stroke;
  p.StrokeWidth = Width;
  return p;
}

std::string OneLine(const std::string& Text) {
  if (!HasLineBreak(Text)) return WithoutControlChars(Text);
  std::string joined;
  for (const std::string& line : SplitTextLines(Text)) {
    if (!joined.empty() && !line.empty()) joined += ' ';
    joined += line;
  }
  return WithoutControlChars(joined);
}

std::vector<std::string> WrapLines(const TPaint& Paint, const std::string& Text, float Width) {
  std::vector<std::string> lines;
  const std::vector<std::string> paras = SplitTextLines(Text);
  for (size_t p = 0; p < paras.size(); ++p) {
    const std::string para = WithoutControlChars(paras[p]);
    const size_t before = lines.size();
    std::string current;
    size_t start = 0;
    while (start <= para.size()) {
      size_t end = para.find(' ', start);
      if (end == std::string::npos) end = para.size();
      const std::string word = para.substr(start, end - start);
      const std::string candidate = current.empty() ? word : current + " " + word;
      if (Paint.MeasureText(candidate) > Width) {
        lines.push_back(current);  // empty when the word alone is too wide
        current = word;
      } else {
        current = candidate;
      }
      start = end + 1;
    }
    if (!current.empty()) lines.push_back(current);
    // A paragraph that gave no line (empty, between breaks) still takes one.
    if (lines.size() == before && paras.size() > 1) lines.emplace_back();
  }
  return lines;
}

float RoundHalfEven(float V) { return std::nearbyint(V); }

}  // namespace pdfdrawing

using namespace pdfdrawing;

namespace {

float AlignX(THorizontalAlign HA, float X, float Width, float W) {
  switch (HA) {
    case haCenter: return X + (Width - W) / 2;
    case haRight: return X + Width - W;
    default: return X;
  }
}

}  // namespace

void TPDFDrawing::DrawLabelToPDF(TPageCanvas* Canvas, const std::string& Text, float X, float Y, float Width,
                                 float Height, float FontSize, TAlphaColor TextColor, TAlphaColor BackColor,
                                 const std::string& FontName, const std::string& FontStyle, THorizontalAlign HAlign,
                                 TVerticalAlign VAlign, bool WordWrap) {
  if (!Canvas) return;
  const TPaint paint = TextPaint(FontName, FontStyle, FontSize, TextColor);
  const TFontMetrics m = paint.GetFontMetrics();
  const float a = m.Ascent, d = m.Descent, L = 1.2f * (d - a);
  if (BackColor != 0) Canvas->DrawRect({X, Y, X + Width, Y + Height}, FillPaint(BackColor));

  if (!WordWrap && !HasLineBreak(Text)) {
    const std::string line = WithoutControlChars(Text);
    const float w = paint.MeasureText(line);
    float by = Y - a;
    if (VAlign == vaCenter) by = Y + (Height - (d - a)) / 2 - a;
    else if (VAlign == vaBottom) by = Y + Height - d;
    Canvas->DrawText(line, AlignX(HAlign, X, Width, w), by, paint);
    return;
  }
  // Wrapped text, or text with line breaks: each break starts a new line; without
  // word wrap a line is never cut further.
  std::vector<std::string> lines;
  if (WordWrap) {
    lines = WrapLines(paint, Text, Width);
  } else {
    for (const std::string& l : SplitTextLines(Text)) lines.push_back(WithoutControlChars(l));
  }
  if (lines.empty()) return;
  const float n = static_cast<float>(lines.size());
  float y0 = Y - a;
  if (VAlign == vaCenter) y0 = Y + (Height - n * L) / 2 - a;
  else if (VAlign == vaBottom) y0 = Y + Height - (n - 1) * L - d;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    const float w = paint.MeasureText(lines[i]);
    Canvas->DrawText(lines[i], AlignX(HAlign, X, Width, w), y0 + static_cast<float>(i) * L, paint);
  }
}

float MeasureWrappedTextHeight(const std::string& Text, float Width, float FontSize, const std::string& FontName,
                               const std::string& Style) {
  if (Text.empty()) return 0;
  const TPaint paint = TextPaint(FontName, Style, FontSize, TAlphaColors::Black);
  const TFontMetrics m = paint.GetFontMetrics();
  const size_t n = std::max<size_t>(1, WrapLines(paint, Text, Width).size());
  return static_cast<float>(n) * 1.2f * (m.Descent - m.Ascent);
}

void TPDFDrawing::DrawEditToPDF(TPageCanvas* Canvas, const std::string& Text, float X, float Y, float Width,
                                float Height, float FontSize, TAlphaColor TextColor, TAlphaColor BackColor,
                                TAlphaColor BorderColor, const std::string& FontName, const std::string& FontStyle,
                                THorizontalAlign HAlign, TVerticalAlign VAlign, float BorderWidth, bool BorderTop,
                                bool BorderRight, bool BorderBottom, bool BorderLeft) {
  if (!Canvas) return;
  const TPaint paint = TextPaint(FontName, FontStyle, FontSize, TextColor);
  const TFontMetrics m = paint.GetFontMetrics();
  const float a = m.Ascent, d = m.Descent, T = 1.2f * (d - a);
  const float pad = 2;
  Canvas->DrawRect({X, Y, X + Width, Y + Height}, FillPaint(BackColor));
  const TPaint border = StrokePaint(BorderColor, BorderWidth);
  if (BorderTop && BorderRight && BorderBottom && BorderLeft) {
    Canvas->DrawRect({X, Y, X + Width, Y + Height}, border);
  } else {
    if (BorderTop) Canvas->DrawLine(X, Y, X + Width, Y, border);
    if (BorderRight) Canvas->DrawLine(X + Width, Y, X + Width, Y + Height, border);
    if (BorderBottom) Canvas->DrawLine(X, Y + Height, X + Width, Y + Height, border);
    if (BorderLeft) Canvas->DrawLine(X, Y, X, Y + Height, border);
  }
  const std::string line = OneLine(Text);
  const float w = paint.MeasureText(line);
  float tx = X + pad;
  if (HAlign == haCenter) tx = X + (Width - w) / 2;
  else if (HAlign == haRight) tx = X + Width - w - pad;
  float by = Y - a;
  if (VAlign == vaCenter) by = Y + (Height - T) / 2 - a;
  else if (VAlign == vaBottom) by = Y + Height - d;
  Canvas->DrawText(line, tx, by, paint);
}

namespace {

// Check boxes and radio buttons build their typeface directly from the family and the
// style flags, outside the cache.
struct TControlText {
  std::unique_ptr<TTypeface> Face;
  TPaint Paint;
  std::string Line;
  float A = 0, D = 0, W = 0;

  TControlText(const std::string& Text, const std::string& FontName, const std::string& Style, float Size,
               TAlphaColor Color) {
    int flags = TTypeface::NORMAL;
    if (Style.find("Bold") != std::string::npos) flags |= TTypeface::BOLD;
    if (Style.find("Italic") != std::string::npos) flags |= TTypeface::ITALIC;
    const auto style = static_cast<TTypeface::TStyle>(flags);
    Face = TTypeface::CreateFromFamily(FontName, style);
    if (!Face) Face = TTypeface::DefaultFromStyle(style);
    Paint.Typeface = Face.get();
    Paint.TextSize = Size;
    Paint.Color = Color;
    Paint.StrokeWidth = 1;
    const TFontMetrics m = Paint.GetFontMetrics();
    A = m.Ascent;
    D = m.Descent;
    Line = OneLine(Text);
    W = Paint.MeasureText(Line);
  }

  void Draw(TPageCanvas& Canvas, float LeftX, float X, float Y, float Width, float Height, THorizontalAlign HA,
            TVerticalAlign VA) const {
    float tx = LeftX;
    if (HA == haCenter) tx = X + (Width - W) / 2;
    else if (HA == haRight) tx = X + Width - W;
    float by = Y - A;
    if (VA == vaCenter) by = Y + (Height - (D - A)) / 2 - A;
    else if (VA == vaBottom) by = Y + Height - D;
    Canvas.DrawText(Line, tx, by, Paint);
  }
};

}  // namespace

void TPDFDrawing::DrawCheckBoxToPDF(TPageCanvas* Canvas, const std::string& Text, float X, float Y, float Width,
                                    float Height, float FontSize, TAlphaColor TextColor, TAlphaColor BoxFill,
                                    TAlphaColor BoxBorder, const std::string& FontName, const std::string& FontStyle,
                                    bool Checked, THorizontalAlign HAlign, TVerticalAlign VAlign) {
  if (!Canvas) return;
  const TControlText text(Text, FontName, FontStyle, FontSize, TextColor);
  const float s = 0.6f * Height;
  const TRectF32 box{X, Y + (Height - s) / 2, X + s, Y + (Height + s) / 2};
  Canvas->DrawRect(box, FillPaint(BoxFill));
  Canvas->DrawRect(box, StrokePaint(BoxBorder, 1));
  if (Checked) {
    TPaint tick = text.Paint;
    tick.Style = TPaintStyle::Stroke;
    tick.StrokeWidth = 1;
    Canvas->DrawLine(X + 0.2f * s, Y + 0.5f * Height, X + 0.4f * s, Y + 0.8f * Height, tick);
    Canvas->DrawLine(X + 0.4f * s, Y + 0.8f * Height, X + 0.8f * s, Y + 0.2f * Height, tick);
  }
  text.Draw(*Canvas, X + s + 5, X, Y, Width, Height, HAlign, VAlign);
}

void TPDFDrawing::DrawRadioButtonToPDF(TPageCanvas* Canvas, const std::string& Text, float X, float Y, float Width,
                                       float Height, float FontSize, TAlphaColor TextColor, TAlphaColor BoxFill,
                                       TAlphaColor BoxBorder, const std::string& FontName,
                                       const std::string& FontStyle, bool Checked, THorizontalAlign HAlign,
                                       TVerticalAlign VAlign) {
  if (!Canvas) return;
  const TControlText text(Text, FontName, FontStyle, FontSize, TextColor);
  const float r = 0.3f * Height, cx = X + r, cy = Y + Height / 2;
  Canvas->DrawCircle(cx, cy, r, FillPaint(BoxFill));
  Canvas->DrawCircle(cx, cy, r, StrokePaint(BoxBorder, 1));
  if (Checked) Canvas->DrawCircle(cx, cy, 0.6f * r, FillPaint(TextColor));
  text.Draw(*Canvas, X + 2 * r + 5, X, Y, Width, Height, HAlign, VAlign);
}

}  // namespace korvel
