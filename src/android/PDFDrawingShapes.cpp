// Shapes, lines and pictures of TPDFDrawing.

#include <algorithm>

#include "android/PDFDrawing.h"
#include "android/PDFDrawingInternal.h"
#include "rtl/TBitmap.h"

namespace korvel {

using namespace pdfdrawing;

void TPDFDrawing::DrawRectangleToPDF(TPageCanvas* Canvas, float X, float Y, float Width, float Height,
                                     TAlphaColor Stroke, TAlphaColor Fill, float StrokeWidth) {
  if (!Canvas) return;
  const TRectF32 r{X, Y, X + Width, Y + Height};
  Canvas->DrawRect(r, FillPaint(Fill));
  Canvas->DrawRect(r, StrokePaint(Stroke, StrokeWidth));
}

void TPDFDrawing::DrawRoundRectToPDF(TPageCanvas* Canvas, float X, float Y, float Width, float Height, float Rx,
                                     float Ry, TAlphaColor Stroke, TAlphaColor Fill, float StrokeWidth) {
  if (!Canvas) return;
  const TRectF32 r{X, Y, X + Width, Y + Height};
  Canvas->DrawRoundRect(r, Rx, Ry, FillPaint(Fill));
  Canvas->DrawRoundRect(r, Rx, Ry, StrokePaint(Stroke, StrokeWidth));
}

void TPDFDrawing::DrawEllipseToPDF(TPageCanvas* Canvas, float X, float Y, float Width, float Height,
                                   TAlphaColor Stroke, TAlphaColor Fill, float StrokeWidth) {
  if (!Canvas) return;
  const TRectF32 r{X, Y, X + Width, Y + Height};
  Canvas->DrawOval(r, FillPaint(Fill));
  Canvas->DrawOval(r, StrokePaint(Stroke, StrokeWidth));
}

void TPDFDrawing::DrawCircleToPDF(TPageCanvas* Canvas, float X, float Y, float Width, float Height,
                                  TAlphaColor Stroke, TAlphaColor Fill, float StrokeWidth) {
  if (!Canvas) return;
  const float r = std::min(Width, Height) / 2, cx = X + Width / 2, cy = Y + Height / 2;
  Canvas->DrawCircle(cx, cy, r, FillPaint(Fill));
  Canvas->DrawCircle(cx, cy, r, StrokePaint(Stroke, StrokeWidth));
}

void TPDFDrawing::DrawLineToPDF(TPageCanvas* Canvas, float X1, float Y1, float X2, float Y2, TAlphaColor Color,
                                float Width) {
  if (!Canvas) return;
  Canvas->DrawLine(X1, Y1, X2, Y2, StrokePaint(Color, Width));
}

void TPDFDrawing::DrawImageToPDF(TPageCanvas* Canvas, float X, float Y, float Width, float Height,
                                 const TBitmap* Bitmap, float SrcLeft, float SrcTop, float SrcRight,
                                 float SrcBottom) {
  if (!Canvas || !Bitmap || Bitmap->IsEmpty()) return;
  if (SrcRight <= SrcLeft || SrcBottom <= SrcTop) {
    SrcLeft = 0;
    SrcTop = 0;
    SrcRight = static_cast<float>(Bitmap->Width());
    SrcBottom = static_cast<float>(Bitmap->Height());
  }
  auto i = [](float v) { return static_cast<int>(RoundHalfEven(v)); };
  const TRectI src{i(SrcLeft), i(SrcTop), i(SrcRight), i(SrcBottom)};
  const TRectI dst{i(X), i(Y), i(X + Width), i(Y + Height)};
  TPaint plain;
  Canvas->DrawBitmap(*Bitmap, src, dst, &plain);
}

}  // namespace korvel
