// Evaluating report texts: a typical line template with fields, variables, a
// function and an aggregate, and a plain group-condition expression.

#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "expr/uExprEval.h"
#include "rtl/FormatSettings.h"

namespace {

using korvel::TExprEvaluator;
using korvel::Variant;

const std::map<std::string, Variant>& Fields() {
  static const std::map<std::string, Variant> fields{
      {"Orders.No", Variant(int64_t{10248})},
      {"Orders.Customer", Variant("Vins et alcools Chevalier")},
      {"Orders.Date", Variant::FromDateTime(45356.0)},
      {"Lines.Qty", Variant(int32_t{12})},
      {"Lines.Price", Variant(14.5)},
  };
  return fields;
}

bool GetField(const std::string& name, Variant& value) {
  const auto it = Fields().find(name);
  if (it == Fields().end()) return false;
  value = it->second;
  return true;
}

bool GetVar(const std::string& name, Variant& value) {
  if (name != "PageNo") return false;
  value = Variant(int64_t{3});
  return true;
}

Variant GetAggregate(const std::string&, const std::string&) { return Variant(1234.5); }

void BM_EvalTextLine(benchmark::State& state) {
  korvel::SetCurrentFormatSettings(korvel::TFormatSettings::Invariant());
  const std::string text =
      "Order [Orders.No] of [FORMATDATETIME('dd.mm.yyyy', Orders.Date)] for [UPPER(Orders.Customer)]: "
      "[Lines.Qty] x [FORMAT('%.2f', Lines.Price)] = [FORMAT('%n', Lines.Qty * Lines.Price)] "
      "(total [SUM(Lines.Price)], page [PageNo])";
  for (auto _ : state) benchmark::DoNotOptimize(TExprEvaluator::EvalText(text, GetField, GetVar, GetAggregate));
}
BENCHMARK(BM_EvalTextLine);

void BM_EvalCondition(benchmark::State& state) {
  const std::string expr = "IIF(Lines.Qty * Lines.Price > 100 AND NOT Orders.Customer = '', 'big', 'small')";
  for (auto _ : state)
    benchmark::DoNotOptimize(TExprEvaluator::EvalExpression(expr, GetField, GetVar, GetAggregate));
}
BENCHMARK(BM_EvalCondition);

// Joining many texts with "+": the time per piece stays the same from 1,000 to 32,000
// pieces (each step extends the text so far instead of copying it).
void BM_JoinPieces(benchmark::State& state) {
  std::string expr;
  for (int64_t i = 0; i < state.range(0); ++i) expr += (i ? " + 'piece " : "'piece ") + std::to_string(i) + "'";
  for (auto _ : state)
    benchmark::DoNotOptimize(TExprEvaluator::EvalExpression(expr, GetField, GetVar, GetAggregate));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_JoinPieces)->Arg(1000)->Arg(8000)->Arg(32000);

}  // namespace
