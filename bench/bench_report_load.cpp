// Loading report definitions: a large report (many bands and elements, a few
// megabytes of JSON) and one element whose object holds very many keys.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "report/uReportDef.h"

namespace {

// A listing-like report of `bands` bands with 50 elements each, saved as text.
std::string LargeReportText(int bands) {
  korvel::TReportPage page;
  for (int b = 0; b < bands; ++b) {
    korvel::TReportBand* band = page.AddBand(std::make_unique<korvel::TReportBand>());
    band->Height = 20.5f;
    for (int e = 0; e < 50; ++e) {
      auto element = std::make_unique<korvel::TReportElement>();
      element->Name = "Field" + std::to_string(b) + "_" + std::to_string(e);
      element->Text = "[Orders.Customer] - Kalem aciklamasi [FORMAT('%.2f', Lines.Amount)]";
      element->Left = 10.25f * static_cast<float>(e);
      band->AddElement(std::move(element));
    }
  }
  return page.SaveToString();
}

void BM_LoadLargeReport(benchmark::State& state) {
  const std::string text = LargeReportText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    korvel::TReportPage page;
    page.LoadFromString(text);
    benchmark::DoNotOptimize(page.Bands().size());
  }
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_LoadLargeReport)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_LoadObjectWithManyKeys(benchmark::State& state) {
  std::string text = R"({"version":"2.0","bands":[{"elements":[{"name":"Wide",)";
  for (int64_t i = 0; i < state.range(0); ++i) text += "\"setting" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text += R"("text":"end"}]}]})";
  for (auto _ : state) {
    korvel::TReportPage page;
    page.LoadFromString(text);
    benchmark::DoNotOptimize(page.Bands().size());
  }
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_LoadObjectWithManyKeys)->Arg(4000)->Arg(40000)->Arg(400000)->Unit(benchmark::kMillisecond);

}  // namespace
