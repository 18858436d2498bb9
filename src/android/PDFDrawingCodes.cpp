// Linear barcodes, their human-readable line and QR codes of TPDFDrawing. The
// encodings come from the shared barcode core and the QR pack; only the drawing is
// here.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "android/PDFDrawing.h"
#include "android/PDFDrawingInternal.h"
#include "draw/uBarcodeCore.h"
#include "draw/uQRCodePack.h"
#include "rtl/Exception.h"

namespace korvel {

using namespace pdfdrawing;

namespace {

// Element widths in modules, bar first, drawn over the box: bars filled over the full
// height, spaces left unpainted.
void DrawWidths(TPageCanvas& Canvas, const std::vector<int>& Widths, float X, float Y, float Width, float Height,
                TAlphaColor BarColor, TAlphaColor BackColor) {
  if (BackColor != 0) Canvas.DrawRect({X, Y, X + Width, Y + Height}, FillPaint(BackColor));
  int total = 0;
  for (int w : Widths) total += w;
  if (total <= 0) return;
  const float module = Width / static_cast<float>(total);
  const TPaint bar = FillPaint(BarColor);
  int at = 0;
  for (size_t i = 0; i < Widths.size(); ++i) {
    if (i % 2 == 0)
      Canvas.DrawRect({X + at * module, Y, X + (at + Widths[i]) * module, Y + Height}, bar);
    at += Widths[i];
  }
}

// EAN module strings ('1' dark) drawn one module-wide bar each.
void DrawModules(TPageCanvas& Canvas, const std::string& Modules, float X, float Y, float Width, float Height,
                 TAlphaColor BarColor, TAlphaColor BackColor) {
  if (BackColor != 0) Canvas.DrawRect({X, Y, X + Width, Y + Height}, FillPaint(BackColor));
  const float module = Width / static_cast<float>(Modules.size());
  const TPaint bar = FillPaint(BarColor);
  for (size_t i = 0; i < Modules.size(); ++i)
    if (Modules[i] == '1') Canvas.DrawRect({X + i * module, Y, X + (i + 1) * module, Y + Height}, bar);
}

}  // namespace

void TPDFDrawing::DrawBarcodeToPDF(TPageCanvas* Canvas, const std::string& Text, float X, float Y, float Width,
                                   float Height, TAlphaColor BarColor, TAlphaColor BackColor) {
  if (!Canvas || Text.empty()) return;
  DrawWidths(*Canvas, Code128Widths(Text), X, Y, Width, Height, BarColor, BackColor);
}

void TPDFDrawing::DrawCode39ToPDF(TPageCanvas* Canvas, const std::string& Text, float X, float Y, float Width,
                                  float Height, TAlphaColor BarColor, TAlphaColor BackColor) {
  if (!Canvas || Text.empty()) return;
  DrawWidths(*Canvas, Code39Widths(Text), X, Y, Width, Height, BarColor, BackColor);
}

void TPDFDrawing::DrawEAN13ToPDF(TPageCanvas* Canvas, const std::string& Text, float X, float Y, float Width,
                                 float Height, TAlphaColor BarColor, TAlphaColor BackColor) {
  if (!Canvas) return;
  const std::string modules = EAN13Modules(Text);
  if (modules.empty()) return;  // too few digits: nothing at all
  DrawModules(*Canvas, modules, X, Y, Width, Height, BarColor, BackColor);
}

void TPDFDrawing::DrawEAN8ToPDF(TPageCanvas* Canvas, const std::string& Text, float X, float Y, float Width,
                                float Height, TAlphaColor BarColor, TAlphaColor BackColor) {
  if (!Canvas) return;
  const std::string modules = EAN8Modules(Text);
  if (modules.empty()) return;
  DrawModules(*Canvas, modules, X, Y, Width, Height, BarColor, BackColor);
}

void TPDFDrawing::DrawITFToPDF(TPageCanvas* Canvas, const std::string& Text, float X, float Y, float Width,
                               float Height, TAlphaColor BarColor, TAlphaColor BackColor) {
  if (!Canvas) return;
  DrawWidths(*Canvas, ITFWidths(Text), X, Y, Width, Height, BarColor, BackColor);
}

void TPDFDrawing::DrawCodabarToPDF(TPageCanvas* Canvas, const std::string& Text, float X, float Y, float Width,
                                   float Height, TAlphaColor BarColor, TAlphaColor BackColor) {
  if (!Canvas) return;
  DrawWidths(*Canvas, CodabarWidths(Text), X, Y, Width, Height, BarColor, BackColor);
}

void TPDFDrawing::DrawBarcodeTextToPDF(TPageCanvas* Canvas, const std::string& Text, float X, float Y, float Width,
                                       float Height, TAlphaColor Color) {
  if (!Canvas || Text.empty()) return;
  const TPaint paint = TextPaint("Arial", "", 0.8f * Height, Color);
  const TFontMetrics m = paint.GetFontMetrics();
  const std::string line = OneLine(Text);
  const float w = paint.MeasureText(line);
  const float tx = std::max(X, X + (Width - w) / 2);
  Canvas->DrawText(line, tx, Y + (Height - (m.Descent - m.Ascent)) / 2 - m.Ascent, paint);
}

void TPDFDrawing::DrawQRCodeToPDF(TPageCanvas* Canvas, const std::string& Text, float X, float Y, float Width,
                                  float Height, TAlphaColor Foreground, TAlphaColor Background) {
  if (!Canvas) return;
  TZXingQRCode qr;  // freed on every path
  try {
    qr.SetQuietZone(4);
    qr.SetEncoding(qrUTF8NoBOM);
    qr.SetErrorLevels(ecL);
    qr.SetData(Text.empty() ? "?" : Text);
    const int n = qr.Rows();
    if (n <= 0) return;
    const float m = std::max(1.0f, std::trunc(std::min(Width, Height) / static_cast<float>(n)));
    const float s = m * static_cast<float>(n);
    const float left = X + (Width - s) / 2, top = Y + (Height - s) / 2;
    Canvas->DrawRect({left, top, left + s, top + s}, FillPaint(Background != 0 ? Background : TAlphaColors::White));
    TPaint dark = FillPaint(Foreground);
    dark.AntiAlias = false;
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c)
        if (qr.GetIsBlack(r, c))
          Canvas->DrawRect({left + c * m, top + r * m, left + (c + 1) * m, top + (r + 1) * m}, dark);
  } catch (const std::exception& e) {
    TPaint red = StrokePaint(MakeColor(200, 0, 0, 255), 1.5f);
    Canvas->DrawRect({X, Y, X + Width, Y + Height}, red);
    TPaint text = FillPaint(MakeColor(200, 0, 0, 255));
    text.TextSize = std::min(Width, Height) / 12;
    text.Typeface = CreateTypeface("Arial", "");
    // The message is cut where it would leave the frame (at a character boundary).
    std::string message = OneLine(std::string("QR error: ") + e.what());
    const float room = Width - 8;
    if (room > 0 && text.MeasureText(message) > room) {
      std::vector<size_t> ends;  // byte ends of the whole characters
      for (size_t i = 1; i <= message.size(); ++i)
        if (i == message.size() || (static_cast<unsigned char>(message[i]) & 0xC0) != 0x80) ends.push_back(i);
      size_t lo = 0, hi = ends.size();  // the first lo characters fit
      while (lo < hi) {
        const size_t mid = (lo + hi + 1) / 2;
        if (text.MeasureText(message.substr(0, ends[mid - 1])) <= room)
          lo = mid;
        else
          hi = mid - 1;
      }
      message.resize(lo == 0 ? 0 : ends[lo - 1]);
    }
    if (room > 0 && !message.empty()) Canvas->DrawText(message, X + 4, Y + Height / 2, text);
  }
}

}  // namespace korvel
