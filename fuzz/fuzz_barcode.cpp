// Barcode text from anywhere through every symbology's encoder and through the drawing
// routine: nothing may crash or raise, the widths are all positive, the fixed-size
// symbols have their size, and every bar lies inside the barcode's box.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "draw/uBarcodeCore.h"
#include "draw/uRptCanvas.h"
#include "draw/uRptDraw.h"

namespace {

using korvel::TRectF;

// Checks each drawing call against the box instead of drawing.
class TCheckingCanvas : public korvel::IRptCanvas {
 public:
  explicit TCheckingCanvas(const TRectF& box) : FBox(box) {}
  void BeginPage(float, float) override {}
  void EndPage() override {}
  void FillRect(const TRectF& R, korvel::TAlphaColor) override { Inside(R, "FillRect"); }
  void StrokeRect(const TRectF& R, korvel::TAlphaColor, float) override { Inside(R, "StrokeRect"); }
  void DrawLine(const korvel::TPointF& P1, const korvel::TPointF& P2, korvel::TAlphaColor, float) override {
    Inside(TRectF(P1.X, P1.Y, P2.X, P2.Y), "DrawLine");
  }
  void DrawRoundRect(const TRectF& R, float, float, korvel::TAlphaColor, korvel::TAlphaColor, float) override {
    Inside(R, "DrawRoundRect");
  }
  void DrawEllipse(const TRectF& R, korvel::TAlphaColor, korvel::TAlphaColor, float) override {
    Inside(R, "DrawEllipse");
  }
  void FillPath(const std::vector<korvel::TPointF>&, korvel::TAlphaColor) override {}
  void DrawText(const std::string&, const TRectF& R, const korvel::TRptFont&, korvel::TRptHorzAlign,
                korvel::TRptVertAlign, bool, korvel::TAlphaColor) override {
    Inside(R, "DrawText");
  }
  korvel::TSizeF MeasureText(const std::string& S, const korvel::TRptFont& F) override {
    return {static_cast<float>(S.size()) * F.Size * 0.5f, F.Size};
  }
  float MeasureWrappedHeight(const std::string&, float, const korvel::TRptFont& F) override { return F.Size; }
  void DrawImage(const TRectF& R, const korvel::TBitmap*, korvel::TRptImageScale) override { Inside(R, "DrawImage"); }

 private:
  void Inside(const TRectF& R, const char* op) const {
    const float slack = 0.01f;
    const bool finite = std::isfinite(R.Left) && std::isfinite(R.Top) && std::isfinite(R.Right) &&
                        std::isfinite(R.Bottom);
    if (!finite || R.Left < FBox.Left - slack || R.Right > FBox.Right + slack || R.Top < FBox.Top - slack ||
        R.Bottom > FBox.Bottom + slack) {
      std::fprintf(stderr, "%s (%g,%g)-(%g,%g) outside the box (%g,%g)-(%g,%g)\n", op, R.Left, R.Top, R.Right,
                   R.Bottom, FBox.Left, FBox.Top, FBox.Right, FBox.Bottom);
      std::abort();
    }
  }
  TRectF FBox;
};

void CheckWidths(const std::vector<int>& widths, const char* what) {
  for (int w : widths)
    if (w <= 0) {
      std::fprintf(stderr, "%s: width %d\n", what, w);
      std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckWidths(korvel::Code128Widths(text), "Code 128");
  CheckWidths(korvel::Code39Widths(text), "Code 39");
  CheckWidths(korvel::ITFWidths(text), "ITF");
  CheckWidths(korvel::CodabarWidths(text), "Codabar");
  const std::string ean13 = korvel::EAN13Modules(text);
  if (!ean13.empty() && ean13.size() != 95) std::abort();
  const std::string ean8 = korvel::EAN8Modules(text);
  if (!ean8.empty() && ean8.size() != 67) std::abort();
  (void)korvel::BarcodeHumanText(text);

  const TRectF box(10, 20, 210, 80);
  TCheckingCanvas canvas(box);
  static const char* const prefixes[] = {"", "C39:", "EAN:", "EAN8:", "UPCA:", "ITF:", "CBR:"};
  for (const char* prefix : prefixes) {
    const std::string prefixed = prefix + text;
    std::vector<int> runs;
    bool startsWithBar = false;
    if (korvel::BarcodeRuns(prefixed, runs, startsWithBar)) {
      if (runs.empty() || !startsWithBar) std::abort();
      CheckWidths(runs, prefixed.c_str());
    } else if (!runs.empty()) {
      std::abort();
    }
    korvel::DrawBarcode(canvas, prefixed, box, 0xFF000000u, 0xFFFFFFFFu, true);
  }
  korvel::DrawCode128(canvas, text, box, 0xFF000000u, 0xFFFFFFFFu);
  korvel::DrawCode39(canvas, text, box, 0xFF000000u, 0xFFFFFFFFu);
  korvel::DrawEAN13(canvas, text, box, 0xFF000000u, 0xFFFFFFFFu);
  korvel::DrawEAN8(canvas, text, box, 0xFF000000u, 0xFFFFFFFFu);
  korvel::DrawITF(canvas, text, box, 0xFF000000u, 0xFFFFFFFFu);
  korvel::DrawCodabar(canvas, text, box, 0xFF000000u, 0xFFFFFFFFu);
  return 0;
}
