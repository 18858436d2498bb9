// The run state of the report engine: running totals and the state object itself.
#include "engine/uReportEngineRun.h"

#include "rtl/AsciiCase.h"

namespace korvel {

// ---- TAggrDict ----

namespace {

// Linear search of one name's per-data-set totals; the decltype return type follows the constness
// of Sources, so both Find overloads share this one search.
template <typename TSourcesT>
auto FindSource(TSourcesT& Sources, const TDataSet* Source) -> decltype(&Sources.front().Acc) {
  for (auto& s : Sources)
    if (s.Source == Source) return &s.Acc;
  return nullptr;
}

}  // namespace

TAggrAccum* TAggrDict::Find(const std::string& key, const TDataSet* Source) {
  auto it = FIndex.find(key);
  return it == FIndex.end() ? nullptr : FindSource(FEntries[it->second].Sources, Source);
}

const TAggrAccum* TAggrDict::Find(const std::string& key, const TDataSet* Source) const {
  auto it = FIndex.find(key);
  return it == FIndex.end() ? nullptr : FindSource(FEntries[it->second].Sources, Source);
}

// An exact name is found by the hash lookup; otherwise the scan goes in insertion order, so the
// name added first that matches without ASCII case wins.
const TAggrDict::TEntry* TAggrDict::FindField(const std::string& name) const {
  auto it = FIndex.find(name);
  if (it != FIndex.end()) return &FEntries[it->second];
  for (const TEntry& entry : FEntries)
    if (SameTextAscii(entry.Name, name)) return &entry;
  return nullptr;
}

TAggrAccum& TAggrDict::GetOrAdd(const std::string& key, const TDataSet* Source) {
  // emplace inserts only an absent key, mapping it to the index its entry is about to take: in an
  // empty dict, "Amount" maps to 0 and the push_back then fills slot 0.
  auto [it, added] = FIndex.emplace(key, FEntries.size());
  if (added) FEntries.push_back({key, {}});
  std::vector<TSourceTotals>& sources = FEntries[it->second].Sources;
  if (TAggrAccum* acc = FindSource(sources, Source)) return *acc;
  sources.push_back({Source, TAggrAccum{}});
  return sources.back().Acc;
}

void TAggrDict::Clear() {
  // Both are cleared together, so no index can point past the entries.
  FEntries.clear();
  FIndex.clear();
}

// ---- TReportEngineRun ----

TReportEngineRun::TReportEngineRun(TReportEngine& Engine) : E(Engine), FAggAll(std::make_unique<TAggrDict>()) {}

TReportEngineRun::~TReportEngineRun() = default;

TReportEngineRun::TAggBandScope::TAggBandScope(TReportEngineRun& Run, const TReportBand& Band)
    : FRun(Run), FSaved(Run.FAggBandDS) {
  const bool dataBand =
      Band.BandType == btMasterData || Band.BandType == btDetailData || Band.BandType == btSubdetailData;
  FRun.FAggBandDS = dataBand ? FRun.FCurrentDS : nullptr;
}

void TReportEngineRun::CheckBeforePage(int PageNum, int TotalPages) {
  // A true result from DoBeforePage cancels the run; while the events are off, the engine is not
  // asked at all.
  if (FCvFireEvents && E.DoBeforePage(PageNum, TotalPages)) throw EReportCancelled(TReportEngine::kCancelledMessage);
}

}  // namespace korvel
