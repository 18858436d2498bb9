// The run state of the report engine: running totals and the state object itself.
#include "engine/uReportEngineRun.h"

#include "rtl/AsciiCase.h"

namespace korvel {

// ---- TAggrDict ----

TAggrAccum* TAggrDict::Find(const std::string& key) {
  auto it = FIndex.find(key);
  return it == FIndex.end() ? nullptr : &FEntries[it->second].second;
}

const TAggrAccum* TAggrDict::Find(const std::string& key) const {
  auto it = FIndex.find(key);
  return it == FIndex.end() ? nullptr : &FEntries[it->second].second;
}

const TAggrAccum* TAggrDict::FindField(const std::string& name) const {
  if (const TAggrAccum* exact = Find(name)) return exact;
  for (const auto& [key, acc] : FEntries)
    if (SameTextAscii(key, name)) return &acc;
  return nullptr;
}

TAggrAccum& TAggrDict::GetOrAdd(const std::string& key) {
  auto [it, added] = FIndex.emplace(key, FEntries.size());
  if (added) FEntries.emplace_back(key, TAggrAccum{});
  return FEntries[it->second].second;
}

void TAggrDict::Clear() {
  FEntries.clear();
  FIndex.clear();
}

// ---- TReportEngineRun ----

TReportEngineRun::TReportEngineRun(TReportEngine& Engine) : E(Engine), FAggAll(std::make_unique<TAggrDict>()) {}

TReportEngineRun::~TReportEngineRun() = default;

void TReportEngineRun::CheckBeforePage(int PageNum, int TotalPages) {
  if (FCvFireEvents && E.DoBeforePage(PageNum, TotalPages)) throw EReportCancelled(TReportEngine::kCancelledMessage);
}

}  // namespace korvel
