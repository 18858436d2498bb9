/*
 * Holds what a report run reads: the default and named data sets, the master-records limit,
 * variables, file resolution and event callbacks, with the run state kept in FRun. Every data set
 * it holds is registered for free notification, and Forget clears each reference to a component
 * reported as freed. Unwatch drops the registration only when no other role still uses that data
 * set.
 */
#include "engine/uReportEngine.h"

#include "engine/uReportEngineRun.h"
#include "engine/uRptDataSet.h"
#include "platform/DocumentsFolder.h"
#include "rtl/DateTime.h"
#include "rtl/Paths.h"

namespace korvel {

// ---- TReportEngine ----

TReportEngine::TReportEngine(TComponent* AOwner)
    : TComponent(AOwner), FRun(std::make_unique<TReportEngineRun>(*this)) {}

// The notification links to data sets are undone by the base destructor.
TReportEngine::~TReportEngine() = default;

// Keeps the DPI within 72 to 600, so 1000 gives 600 and 50 gives 72.
int32_t TReportEngine::ClampDPI(int32_t Value) {
  if (Value < 72) return 72;
  if (Value > 600) return 600;
  return Value;
}

// A set resolver decides every non-empty name. Otherwise absolute names stand, relative report
// files go to the documents folder, and relative subreports go beside FReportFile or, when there
// is none, stay as given.
std::string TReportEngine::ResolveReportFile(TRptFileKind Kind, const std::string& Name) const {
  if (Name.empty()) return {};
  if (FFileResolver) return FFileResolver(Kind, Name);
  if (IsAbsolutePath(Name)) return Name;
  if (Kind != rfkSubreport) return CombinePath(DocumentsFolder(), Name);
  return FReportFile.empty() ? Name : CombinePath(ExtractFilePath(FReportFile), Name);
}

// Checks the default, master-records and named roles; a data set in any of them stays watched.
bool TReportEngine::IsReferenced(TDataSet* ADataSet) const {
  if (!ADataSet) return false;
  if (FDataSource == ADataSet) return true;
  if (FRun && FRun->FCvLimitDS == ADataSet) return true;
  for (const auto& [name, ds] : FNamedDataSources)
    if (ds == ADataSet) return true;
  return false;
}

void TReportEngine::Watch(TDataSet* ADataSet) {
  if (ADataSet) ADataSet->FreeNotification(this);
}

void TReportEngine::Unwatch(TDataSet* ADataSet) {
  // Free notifications are kept while another role still refers to the data set.
  if (ADataSet && !IsReferenced(ADataSet)) ADataSet->RemoveFreeNotification(this);
}

void TReportEngine::SetDataSource(TDataSet* Value) {
  if (Value == FDataSource) return;
  TDataSet* old = FDataSource;
  // The new value is stored before Unwatch, so IsReferenced no longer sees the old one in this
  // role.
  FDataSource = Value;
  Unwatch(old);
  Watch(Value);
}

void TReportEngine::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // On removal, every reference to the freed component is cleared.
  if (Operation == opRemove) Forget(AComponent);
}

void TReportEngine::Forget(TComponent* AComponent) {
  if (FDataSource == AComponent) FDataSource = nullptr;
  if (FRun && FRun->FCurrentDS == AComponent) FRun->FCurrentDS = nullptr;
  // Dropping the master-records data set also drops its record runs.
  if (FRun && FRun->FCvLimitDS == AComponent) {
    FRun->FCvLimitDS = nullptr;
    FRun->FCvLimitRuns.clear();
  }
  for (auto it = FNamedDataSources.begin(); it != FNamedDataSources.end();) {
    if (it->second == AComponent) it = FNamedDataSources.erase(it);
    else ++it;
  }
}

// ---- Variables ----

void TReportEngine::SetVariable(const std::string& AName, const std::string& AValue) { FVariables[AName] = AValue; }

std::string TReportEngine::GetVariable(const std::string& AName) const {
  auto it = FVariables.find(AName);
  // A missing variable reads as empty text, the same as one set empty.
  return it == FVariables.end() ? std::string() : it->second;
}

void TReportEngine::ClearVariables() { FVariables.clear(); }

// ---- Named data sources ----

void TReportEngine::SetDataSource(const std::string& AName, TDataSet* ADataSet) {
  auto it = FNamedDataSources.find(AName);
  TDataSet* old = it == FNamedDataSources.end() ? nullptr : it->second;
  // Storing the same data set again changes nothing, and a null data set removes the name.
  if (old == ADataSet && it != FNamedDataSources.end()) return;
  if (ADataSet) FNamedDataSources[AName] = ADataSet;
  else if (it != FNamedDataSources.end()) FNamedDataSources.erase(it);
  // The map is updated before Unwatch, so a replaced data set stops being watched unless it is
  // still used elsewhere.
  Unwatch(old);
  Watch(ADataSet);
}

TDataSet* TReportEngine::GetDataSource(const std::string& AName) const {
  // The empty name means the default data source.
  if (AName.empty()) return FDataSource;
  auto it = FNamedDataSources.find(AName);
  return it == FNamedDataSources.end() ? nullptr : it->second;
}

void TReportEngine::ClearDataSources() {
  // The map is emptied before the Unwatch calls, so IsReferenced no longer finds the named
  // entries. A data set that is also the default or the master-records one stays watched.
  auto named = std::move(FNamedDataSources);
  FNamedDataSources.clear();
  for (const auto& [name, ds] : named) Unwatch(ds);
}

void TReportEngine::SetMasterRecords(TDataSet* ADataSet, std::vector<TRecordRun> ARuns) {
  // Runs are 1-based record ranges with Last at least First, so {3, 2} or {0, 5} throws before
  // anything is changed.
  for (const TRecordRun& run : ARuns)
    if (run.First < 1 || run.Last < run.First)
      throw Exception("ReportEngine: records " + std::to_string(run.First) + " to " + std::to_string(run.Last) +
                      " are no run of records");
  TDataSet* old = FRun->FCvLimitDS;
  FRun->FCvLimitDS = ADataSet;
  // A null data set clears the runs; the watch changes only when the data set itself changes.
  FRun->FCvLimitRuns = ADataSet ? std::move(ARuns) : std::vector<TRecordRun>{};
  if (old != ADataSet) {
    Unwatch(old);
    Watch(ADataSet);
  }
}

TDataSet* TReportEngine::MasterRecordsDataSet() const { return FRun->FCvLimitDS; }

void TReportEngine::AutoDiscoverDataSources() {
  TComponent* owner = Owner();
  if (!owner) return;
  for (TComponent* c : owner->ComponentList()) {
    auto* link = dynamic_cast<TRptDataSet*>(c);
    if (!link) continue;
    // Links bound to another engine are skipped, and unbound links are taken by any engine that
    // discovers them.
    if (link->ReportEngine() && link->ReportEngine() != this) continue;
    if (!link->DataSet()) continue;
    // The key is the link's DataSetName, or its component Name when that is empty. Names already
    // present, set by hand or by an earlier link, are kept.
    const std::string key = link->DataSetName().empty() ? link->Name() : link->DataSetName();
    if (FNamedDataSources.count(key)) continue;
    FNamedDataSources[key] = link->DataSet();
    Watch(link->DataSet());
  }
}

void TReportEngine::InjectSystemVariables() {
  const TDateTime now = Now();
  // emplace leaves values the caller already set, and all three date variables come from one Now()
  // call so they agree.
  auto addIfAbsent = [&](const char* key, const std::string& value) { FVariables.emplace(key, value); };
  addIfAbsent("Date", FormatDateTime("dd.mm.yyyy", now));
  addIfAbsent("Time", FormatDateTime("hh:nn", now));
  addIfAbsent("DateTime", FormatDateTime("dd.mm.yyyy hh:nn", now));
  // PageNo and TotalPages get fixed texts here.
  addIfAbsent("PageNo", "1");
  addIfAbsent("TotalPages", "?");
}

// ---- Events ----

void TReportEngine::DoBeforeRender() {
  if (FOnBeforeRender) FOnBeforeRender(this);
}

void TReportEngine::DoAfterRender() {
  if (FOnAfterRender) FOnAfterRender(this);
}

void TReportEngine::DoPageRendered(int PageNum, int TotalPages) {
  if (FOnPageRendered) FOnPageRendered(this, PageNum, TotalPages);
}

bool TReportEngine::DoBeforePage(int PageNum, int TotalPages) {
  // The handler may set cancel; with no handler the page is not cancelled.
  bool cancel = false;
  if (FOnBeforePage) FOnBeforePage(this, PageNum, TotalPages, cancel);
  return cancel;
}

void TReportEngine::DoWarning(const std::string& Message) const {
  if (FOnWarning) FOnWarning(Message);
}

}  // namespace korvel
