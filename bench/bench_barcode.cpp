// Label sheets: 100 pages of 24 labels, each with a Code 128 barcode, an EAN-13
// barcode and a QR symbol, drawn through the PDF report canvas; and the drawing
// routines alone on a canvas that only counts calls.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "draw/uRptDraw.h"
#include "pdf/uPdfRptCanvas.h"

namespace {

using namespace korvel;

constexpr int kPages = 100;
constexpr int kLabelsPerPage = 24;

void DrawLabel(IRptCanvas& canvas, int n, float left, float top) {
  const std::string id = std::to_string(100000 + n);
  canvas.StrokeRect(TRectF(left, top, left + 250, top + 120), 0xFF999999, 0.5f);
  DrawBarcode(canvas, "SKU-" + id, TRectF(left + 10, top + 10, left + 160, top + 55), 0xFF000000, 0xFFFFFFFF, true);
  DrawBarcode(canvas, "EAN:590" + id + "123", TRectF(left + 10, top + 65, left + 160, top + 110), 0xFF000000, 0,
              true);
  DrawQRCode(canvas, "https://www.example.com/item/" + id + " - Korvel", TRectF(left + 170, top + 20, left + 245,
             top + 95), 0xFF000000, 0xFFFFFFFF);
}

void BM_LabelSheetsPdf(benchmark::State& state) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("korvel-bench-labels-" + std::to_string(getpid()) + ".pdf")).string();
  for (auto _ : state) {
    TPdfRptCanvas canvas;
    int n = 0;
    for (int p = 0; p < kPages; ++p) {
      canvas.BeginPage(595, 842);
      for (int i = 0; i < kLabelsPerPage / 2; ++i) {
        DrawLabel(canvas, n++, 40, 40 + static_cast<float>(i) * 64);
        DrawLabel(canvas, n++, 305, 40 + static_cast<float>(i) * 64);
      }
      canvas.EndPage();
    }
    canvas.SaveToFile(path);
  }
  state.counters["labels_per_s"] =
      benchmark::Counter(static_cast<double>(kPages * kLabelsPerPage), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
  std::filesystem::remove(path);
}
BENCHMARK(BM_LabelSheetsPdf)->Unit(benchmark::kMillisecond);

// Counts the rectangles a routine asks for; nothing is drawn.
class TCountingCanvas : public IRptCanvas {
 public:
  long Rects = 0;
  void BeginPage(float, float) override {}
  void EndPage() override {}
  void FillRect(const TRectF&, TAlphaColor) override { ++Rects; }
  void StrokeRect(const TRectF&, TAlphaColor, float) override {}
  void DrawLine(const TPointF&, const TPointF&, TAlphaColor, float) override {}
  void DrawRoundRect(const TRectF&, float, float, TAlphaColor, TAlphaColor, float) override {}
  void DrawEllipse(const TRectF&, TAlphaColor, TAlphaColor, float) override {}
  void FillPath(const std::vector<TPointF>&, TAlphaColor) override {}
  void DrawText(const std::string&, const TRectF&, const TRptFont&, TRptHorzAlign, TRptVertAlign, bool,
                TAlphaColor) override {}
  TSizeF MeasureText(const std::string&, const TRptFont&) override { return {}; }
  float MeasureWrappedHeight(const std::string&, float, const TRptFont&) override { return 0; }
  void DrawImage(const TRectF&, const TBitmap*, TRptImageScale) override {}
  void DrawTextRun(const std::string&, float, float, const TRptFont&, TAlphaColor, const TRectF&) override {}
  TRptTextMetrics MeasureTextRun(const std::string&, const TRptFont&) override { return {}; }
};

void BM_DrawQRCode(benchmark::State& state) {
  const std::string text(static_cast<size_t>(state.range(0)), 'k');
  TCountingCanvas canvas;
  for (auto _ : state) DrawQRCode(canvas, text, TRectF(0, 0, 200, 200), 0xFF000000, 0xFFFFFFFF);
  benchmark::DoNotOptimize(canvas.Rects);
}
BENCHMARK(BM_DrawQRCode)->Arg(40)->Arg(400)->Arg(2900)->Unit(benchmark::kMicrosecond);

void BM_DrawCode128(benchmark::State& state) {
  const std::string text(static_cast<size_t>(state.range(0)), 'K');
  TCountingCanvas canvas;
  for (auto _ : state) DrawBarcode(canvas, text, TRectF(0, 0, 400, 60), 0xFF000000, 0xFFFFFFFF, false);
  benchmark::DoNotOptimize(canvas.Rects);
}
BENCHMARK(BM_DrawCode128)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
