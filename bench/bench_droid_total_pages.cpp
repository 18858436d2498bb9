// The platform-canvas back-end on a 50-page listing, with and without "Page N of M":
// the total page count costs a counting pass that lays the pages out without drawing
// them. The ratio counter is the time with the total over the time without it.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "android/PDFDrawing.h"
#include "data/uMemDataSet.h"
#include "engine/droid/uReportEngineDroid.h"
#include "engine/uReportEngine.h"
#include "report/uReportDef.h"

namespace {

using korvel::TReportBand;
using korvel::TReportElement;
using korvel::TReportPage;

constexpr int kRowsPerPage = 41;  // 752 points of body, 18 a row
constexpr int kPages = 50;

std::unique_ptr<TReportPage> Listing(const std::string& FooterText) {
  auto page = std::make_unique<TReportPage>();
  page->PageWidth = 595;
  page->PageHeight = 842;
  page->MarginTop = page->MarginBottom = page->MarginLeft = page->MarginRight = 20;
  auto add = [&](korvel::TBandType Type, float Height, const std::string& Source, const std::string& Text) {
    auto b = std::make_unique<TReportBand>();
    b->BandType = Type;
    b->Height = Height;
    b->DataSourceName = Source;
    auto e = std::make_unique<TReportElement>();
    e->ElemType = korvel::retLabel;
    e->Width = 500;
    e->Height = Height;
    e->Text = Text;
    b->AddElement(std::move(e));
    page->AddBand(std::move(b));
  };
  add(korvel::btPageHeader, 30, "", "Listing");
  add(korvel::btMasterData, 18, "Rows", "[No] [Item] [FORMAT('%.2f', Amount)]");
  add(korvel::btPageFooter, 20, "", FooterText);
  return page;
}

double Seconds(korvel::TReportEngine& Engine, TReportPage& Page) {
  const auto start = std::chrono::steady_clock::now();
  korvel::TDroidEngine& droid = korvel::TDroidEngine::Of(Engine);
  droid.ExecuteReport(Page, "");
  droid.DiscardDocument();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_DroidTotalPagesRatio(benchmark::State& state) {
  korvel::TMemDataSet rows;
  rows.AddField("No", korvel::ftInteger);
  rows.AddField("Item", korvel::ftString, 40);
  rows.AddField("Amount", korvel::ftFloat);
  for (int i = 0; i < kRowsPerPage * kPages; ++i) rows.AppendRecord({i + 1, "Item " + std::to_string(i % 97), i * 1.25});
  rows.Open();
  korvel::TReportEngine engine;
  korvel::TPDFDrawing drawing;
  engine.SetPDFDrawing(&drawing);
  engine.SetDataSource("Rows", &rows);
  const auto with = Listing("Page [PageNo] of [TotalPages]");
  const auto without = Listing("Page [PageNo]");
  double withTotal = 0, withoutTotal = 0;
  for (auto _ : state) {
    withTotal += Seconds(engine, *with);
    withoutTotal += Seconds(engine, *without);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["with_ms"] = withTotal / n * 1000;
  state.counters["without_ms"] = withoutTotal / n * 1000;
  state.counters["ratio"] = withoutTotal > 0 ? withTotal / withoutTotal : 0;
}
BENCHMARK(BM_DroidTotalPagesRatio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
