// 3,000 records, each with a word-wrapped label of about 150 characters measured (as
// a growing band measures it) and drawn through the PDF report canvas: Latin text,
// set glyph by glyph, against Arabic, which is shaped once per paragraph and broken
// over its shaped advances.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "pdf/uPdfRptCanvas.h"

namespace {

constexpr int kRecords = 3000;
constexpr int kPerPage = 8;

std::string TempPdf() {
  return (std::filesystem::temp_directory_path() / ("korvel-bench-wrap-" + std::to_string(getpid()) + ".pdf"))
      .string();
}

// About 150 characters, different for every record.
std::string LatinText(int i) {
  return "Invoice " + std::to_string(10000 + i) +
         " covers the delivery of assorted office supplies, paper, toner and folders, payable within thirty "
         "days of receipt, late fees apply.";
}

std::string ArabicText(int i) {
  return "الفاتورة رقم " + std::to_string(10000 + i) +
         " تغطي توريد مستلزمات مكتبية متنوعة من الورق والحبر والملفات، وتستحق الدفع خلال ثلاثين يوما من "
         "تاريخ الاستلام، مع رسوم التأخير.";
}

void Run(benchmark::State& state, std::string (*text)(int)) {
  const std::string path = TempPdf();
  for (auto _ : state) {
    korvel::TPdfRptCanvas canvas;
    const korvel::TRptFont f = korvel::RptFont("DejaVu Sans", 9, false, false);
    for (int i = 0; i < kRecords; ++i) {
      if (i % kPerPage == 0) {
        if (i > 0) canvas.EndPage();
        canvas.BeginPage(595, 842);
      }
      const std::string s = text(i);
      const float h = canvas.MeasureWrappedHeight(s, 200, f);
      const float top = 40 + static_cast<float>(i % kPerPage) * 95;
      canvas.DrawText(s, korvel::TRectF(40, top, 240, top + h), f, korvel::rhaRight, korvel::rvaTop, true, 0xFF000000);
    }
    canvas.EndPage();
    canvas.SaveToFile(path);
  }
  std::filesystem::remove(path);
}

void BM_WrappedLabelLatin3000(benchmark::State& state) { Run(state, LatinText); }
BENCHMARK(BM_WrappedLabelLatin3000)->Unit(benchmark::kMillisecond);

void BM_WrappedLabelArabic3000(benchmark::State& state) { Run(state, ArabicText); }
BENCHMARK(BM_WrappedLabelArabic3000)->Unit(benchmark::kMillisecond);

}  // namespace
