// Loading JSON data: many records of a few members, and one record whose object
// holds very many members (the work must grow with the size of the text).

#include <benchmark/benchmark.h>

#include <string>

#include "data/uJsonDataSet.h"

namespace {

void LoadJson(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    korvel::TJsonDataSet ds;
    ds.LoadFromText(text, "bench.json");
    benchmark::DoNotOptimize(ds.FieldCount());
  }
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_JsonManyRecords(benchmark::State& state) {
  std::string text = "[";
  for (int64_t i = 0; i < state.range(0); ++i)
    text += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i) +
            R"(,"name":"Kalem aciklamasi","price":12.5,"added":"2026-01-05","active":true})";
  text += "]";
  LoadJson(state, text);
}
BENCHMARK(BM_JsonManyRecords)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_JsonObjectWithManyMembers(benchmark::State& state) {
  std::string text = "[{";
  for (int64_t i = 0; i < state.range(0); ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  text += "}]";
  LoadJson(state, text);
}
BENCHMARK(BM_JsonObjectWithManyMembers)->Arg(4000)->Arg(40000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
