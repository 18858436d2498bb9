// Labels, edits, check boxes and radio buttons of TPDFDrawing, and the wrapped-text
// measurement.

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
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

namespace {

// Widths of texts from the advances of their characters, each character measured
// once. Texts are measured glyph by glyph without kerning, so the estimate differs
// from measuring the whole text only by rounding; a decision that the estimate leaves
// open (within kOpen of the limit) is taken by measuring the whole text.
class TWidthEstimate {
 public:
  explicit TWidthEstimate(const TPaint& Paint) : FPaint(Paint) { FAscii.fill(-1); }

  double Of(const std::string& Text) {
    double width = 0;
    for (std::size_t i = 0; i < Text.size();) width += Next(Text, i);
    return width;
  }

  // The advance of the character at I, and I moved past it.
  double Next(const std::string& Text, std::size_t& I) {
    const auto c = static_cast<unsigned char>(Text[I]);
    if (c < 0x80) {
      ++I;
      double& w = FAscii[c];
      if (w < 0) w = FPaint.MeasureText(std::string(1, static_cast<char>(c)));
      return w;
    }
    std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    n = std::min(n, Text.size() - I);
    const std::string ch = Text.substr(I, n);
    I += n;
    auto it = FOther.find(ch);
    if (it == FOther.end()) it = FOther.emplace(ch, FPaint.MeasureText(ch)).first;
    // A byte sequence the measuring refuses (it makes a whole text measure 0), or a
    // character of no width: every decision is taken by measuring.
    if (it->second <= 0 || n == 1) FMeasureAll = true;
    return it->second;
  }

  bool Exact() const { return !FMeasureAll; }

  // Whether Text, whose estimate is Estimate, is wider than Width.
  bool Wider(const std::string& Text, double Estimate, float Width) const {
    if (FMeasureAll) return FPaint.MeasureText(Text) > Width;
    const double open = kOpen + 1e-4 * std::abs(Estimate);
    if (Estimate > Width + open) return true;
    if (Estimate < Width - open) return false;
    return FPaint.MeasureText(Text) > Width;
  }

 private:
  static constexpr double kOpen = 0.01;  // points
  const TPaint& FPaint;
  std::array<double, 128> FAscii;
  std::unordered_map<std::string, double> FOther;
  bool FMeasureAll = false;
};

}  // namespace

std::vector<TLayoutLine> WrapLines(const TPaint& Paint, const std::string& Text, float Width) {
  // Every candidate line is judged as measuring it whole would judge it, from
  // estimates kept along (measuring each one whole costs time in the square of the
  // line's length, for every word).
  TWidthEstimate estimate(Paint);
  const double space = estimate.Of(" ");
  std::vector<TLayoutLine> lines;
  auto add = [&lines](std::string Line) {
    lines.emplace_back();
    lines.back().Text = std::move(Line);
  };
  const std::vector<std::string> paras = SplitTextLines(Text);
  for (size_t p = 0; p < paras.size(); ++p) {
    const std::string para = WithoutControlChars(paras[p]);
    std::vector<TLayoutLine> laid = LaidOutParagraph(Paint, para, true, Width);
    if (!laid.empty()) {
      for (TLayoutLine& l : laid) lines.push_back(std::move(l));
      continue;
    }
    const size_t before = lines.size();
    std::string current;
    double currentWidth = 0;
    size_t start = 0;
    while (start <= para.size()) {
      size_t end = para.find(' ', start);
      if (end == std::string::npos) end = para.size();
      const std::string word = para.substr(start, end - start);
      const double wordWidth = estimate.Of(word);
      const bool first = current.empty();
      const std::string candidate = first ? word : current + " " + word;
      const double candidateWidth = first ? wordWidth : currentWidth + space + wordWidth;
      if (estimate.Wider(candidate, candidateWidth, Width)) {
        add(current);  // empty when the word alone is too wide
        current = word;
        currentWidth = wordWidth;
      } else {
        current = candidate;
        currentWidth = candidateWidth;
      }
      start = end + 1;
    }
    if (!current.empty()) add(current);
    // A paragraph that gave no line (empty, between breaks) still takes one.
    if (lines.size() == before && paras.size() > 1) add({});
  }
  return lines;
}

float RoundHalfEven(float V) { return std::nearbyint(V); }

}  // namespace pdfdrawing

using namespace pdfdrawing;

namespace {

bool IsEmpty(const TLayoutLine& L) { return L.Shaped ? L.Runs.empty() : L.Text.empty(); }

float AlignX(THorizontalAlign HA, float X, float Width, float W) {
  switch (HA) {
    case haCenter: return X + (Width - W) / 2;
    case haRight: return X + Width - W;
    default: return X;
  }
}

// The largest page is 14,400 pt on a side: text further than that from its box is on
// no page.
constexpr double kOffAnyPage = 14400;

// Draws a line, leaving out what lies further than kOffAnyPage left or right of the
// box (a text of 100 KB on every record would otherwise be drawn whole each time).
// Lines within those bounds, as every line that can be seen is, are drawn as they are.
void DrawOnPage(TPageCanvas* Canvas, const TPaint& Paint, const TLayoutLine& Set, float X, float Baseline,
                float BoxLeft, float BoxRight) {
  if (Set.Shaped) {
    DrawSetLine(*Canvas, Paint, Set, X, Baseline);
    return;
  }
  const std::string& Line = Set.Text;
  if (Line.size() > 256) {
    TWidthEstimate estimate(Paint);
    const double from = BoxLeft - kOffAnyPage, to = BoxRight + kOffAnyPage;
    double pen = X, firstX = X;
    std::size_t i = 0, first = std::string::npos;
    while (i < Line.size() && pen < to) {
      const std::size_t at = i;
      const double advance = estimate.Next(Line, i);
      if (first == std::string::npos && pen + advance > from) {
        first = at;
        firstX = pen;
      }
      pen += advance;
    }
    if (estimate.Exact() && (first != 0 || i < Line.size())) {
      if (first != std::string::npos)
        Canvas->DrawText(Line.substr(first, i - first), static_cast<float>(firstX), Baseline, Paint);
      return;
    }
  }
  Canvas->DrawText(Line, X, Baseline, Paint);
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
    const TLayoutLine line = SetLine(paint, WithoutControlChars(Text));
    const float w = HAlign == haLeft ? 0 : SetLineWidth(paint, line);  // the left edge needs no width
    float by = Y - a;
    if (VAlign == vaCenter) by = Y + (Height - (d - a)) / 2 - a;
    else if (VAlign == vaBottom) by = Y + Height - d;
    DrawOnPage(Canvas, paint, line, AlignX(HAlign, X, Width, w), by, X, X + Width);
    return;
  }
  // Wrapped text, or text with line breaks: each break starts a new line; without
  // word wrap a line is never cut further.
  std::vector<TLayoutLine> lines;
  if (WordWrap) {
    lines = WrapLines(paint, Text, Width);
  } else {
    for (const std::string& l : SplitTextLines(Text)) lines.push_back(SetLine(paint, WithoutControlChars(l)));
  }
  if (lines.empty()) return;
  const float n = static_cast<float>(lines.size());
  float y0 = Y - a;
  if (VAlign == vaCenter) y0 = Y + (Height - n * L) / 2 - a;
  else if (VAlign == vaBottom) y0 = Y + Height - (n - 1) * L - d;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (IsEmpty(lines[i])) continue;
    const float baseline = y0 + static_cast<float>(i) * L;
    if (baseline < Y - kOffAnyPage) continue;  // on no page
    if (baseline > Y + Height + kOffAnyPage) break;
    const float w = HAlign == haLeft ? 0 : SetLineWidth(paint, lines[i]);
    DrawOnPage(Canvas, paint, lines[i], AlignX(HAlign, X, Width, w), baseline, X, X + Width);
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
  // Each line break starts a line, T apart; the lines are aligned as one block.
  std::vector<TLayoutLine> lines;
  for (const std::string& l : SplitTextLines(Text)) lines.push_back(SetLine(paint, WithoutControlChars(l)));
  const float n = static_cast<float>(lines.size());
  float y0 = Y - a;
  if (VAlign == vaCenter) y0 = Y + (Height - n * T) / 2 - a;
  else if (VAlign == vaBottom) y0 = Y + Height - (n - 1) * T - d;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (IsEmpty(lines[i])) continue;
    const float by = y0 + static_cast<float>(i) * T;
    if (by < Y - kOffAnyPage) continue;  // on no page
    if (by > Y + Height + kOffAnyPage) break;
    const float w = SetLineWidth(paint, lines[i]);
    float tx = X + pad;
    if (HAlign == haCenter) tx = X + (Width - w) / 2;
    else if (HAlign == haRight) tx = X + Width - w - pad;
    DrawSetLine(*Canvas, paint, lines[i], tx, by);
  }
}

namespace {

// Check boxes and radio buttons build their typeface directly from the family and the
// style flags, outside the cache.
struct TControlText {
  std::unique_ptr<TTypeface> Face;
  TPaint Paint;
  TLayoutLine Line;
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
    Line = SetLine(Paint, OneLine(Text));
    W = SetLineWidth(Paint, Line);
  }

  void Draw(TPageCanvas& Canvas, float LeftX, float X, float Y, float Width, float Height, THorizontalAlign HA,
            TVerticalAlign VA) const {
    float tx = LeftX;
    if (HA == haCenter) tx = X + (Width - W) / 2;
    else if (HA == haRight) tx = X + Width - W;
    float by = Y - A;
    if (VA == vaCenter) by = Y + (Height - (D - A)) / 2 - A;
    else if (VA == vaBottom) by = Y + Height - D;
    DrawSetLine(Canvas, Paint, Line, tx, by);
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
