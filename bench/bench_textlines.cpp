// A 2,000-line listing through the PDF report canvas: Latin (Turkish and French)
// lines, which are set glyph by glyph, against the same listing in Arabic, which is
// shaped; and the test that decides which lines need shaping, alone.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "text/uShaper.h"
#include "pdf/uPdfRptCanvas.h"

namespace {

constexpr int kLines = 2000;

std::string TempPdf() {
  return (std::filesystem::temp_directory_path() / ("korvel-bench-lines-" + std::to_string(getpid()) + ".pdf"))
      .string();
}
constexpr int kLinesPerPage = 50;

const std::vector<std::string>& LatinLines() {
  static const std::vector<std::string> lines = [] {
    const char* items[] = {"Kutu élégant M-6390 élé", "Plastik İnce İnce M-65", "Çelik vida somun kablo şişe",
                           "Defter kalem düğme gözlük M-0412 ızgara", "Crème café süper pratik"};
    std::vector<std::string> v;
    for (int i = 0; i < kLines; ++i) v.push_back(std::string(items[i % 5]) + " " + std::to_string(1000 + i));
    return v;
  }();
  return lines;
}

const std::vector<std::string>& ArabicLines() {
  static const std::vector<std::string> lines = [] {
    const char* items[] = {"شركة النور للتجارة", "مرحبا بالعالم", "مؤسسة الفجر", "الفاتورة رقم", "سلام عليكم"};
    std::vector<std::string> v;
    for (int i = 0; i < kLines; ++i) v.push_back(std::string(items[i % 5]) + " " + std::to_string(1000 + i));
    return v;
  }();
  return lines;
}

void DrawListing(const std::vector<std::string>& lines, const char* font, const std::string& path) {
  korvel::TPdfRptCanvas canvas;
  const korvel::TRptFont body = korvel::RptFont(font, 9, false, false);
  for (int i = 0; i < kLines; ++i) {
    if (i % kLinesPerPage == 0) {
      if (i > 0) canvas.EndPage();
      canvas.BeginPage(595, 842);
    }
    const float top = 40 + static_cast<float>(i % kLinesPerPage) * 15;
    canvas.DrawText(lines[static_cast<std::size_t>(i)], korvel::TRectF(40, top, 400, top + 14), body,
                    korvel::rhaLeft, korvel::rvaCenter, false, 0xFF202020);
    canvas.DrawText(std::to_string(i) + ",00", korvel::TRectF(400, top, 555, top + 14), body, korvel::rhaRight,
                    korvel::rvaCenter, false, 0xFF202020);
  }
  canvas.EndPage();
  canvas.SaveToFile(path);
}

void BM_LatinListing2000Lines(benchmark::State& state) {
  const std::string path = TempPdf();
  for (auto _ : state) DrawListing(LatinLines(), "DejaVu Sans", path);
  std::filesystem::remove(path);
}
BENCHMARK(BM_LatinListing2000Lines)->Unit(benchmark::kMillisecond);

void BM_ArabicListing2000Lines(benchmark::State& state) {
  const std::string path = TempPdf();
  for (auto _ : state) DrawListing(ArabicLines(), "DejaVu Sans", path);
  std::filesystem::remove(path);
}
BENCHMARK(BM_ArabicListing2000Lines)->Unit(benchmark::kMillisecond);

void BM_NeedsShapingLatinLine(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(korvel::NeedsShaping(LatinLines()[i++ % kLines]));
}
BENCHMARK(BM_NeedsShapingLatinLine);

}  // namespace
