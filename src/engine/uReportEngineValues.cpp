// Value resolution for report texts and the running totals behind the aggregate
// functions.
#include <algorithm>

#include "data/uValueText.h"
#include "engine/uReportEngine.h"
#include "engine/uReportEngineRun.h"
#include "expr/uExprEval.h"
#include "rtl/DateTime.h"
#include "rtl/Utf8.h"

namespace korvel {

namespace {

// Upper-cases only the ASCII letters a to z by subtracting 32, so the bytes of multibyte UTF-8
// characters pass through unchanged. For example, "pageno" becomes "PAGENO".
std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// A data set counts as usable only when it is non-null and active; every field lookup below checks
// this before calling FindField.
bool IsUsable(const TDataSet* ds) { return ds && ds->Active(); }

// What a field's value is to the totals.
enum class TTotalsValue { None, Number, Other };

// Sorts a value into nothing, a number or something else for the totals, and writes Number only on
// the Number outcome. A string such as "12.5" is a number if TryReadNumberText accepts it, and
// "abc" is Other.
TTotalsValue ReadForTotals(const Variant& V, double& Number) {
  switch (V.Kind()) {
    case TVarKind::Empty:
    case TVarKind::Null:
      return TTotalsValue::None;
    case TVarKind::Int32:
    case TVarKind::Int64:
    case TVarKind::Double:
      Number = V.AsDouble();
      return TTotalsValue::Number;
    case TVarKind::String: {
      const std::string& text = V.StringValue();
      // An empty string also gives npos here, so "" and a string of only spaces, tabs, CR or LF
      // count as None, not Other.
      if (text.find_first_not_of(" \t\r\n") == std::string::npos) return TTotalsValue::None;
      return TryReadNumberText(text, Number) ? TTotalsValue::Number : TTotalsValue::Other;
    }
    default:  // true/false, dates
      return TTotalsValue::Other;
  }
}

// Count grows on every call, empty values included, while Numbers, Sum, Min and Max take numbers
// only. For values 3, empty and 5 this gives Count 3, Numbers 2, Sum 8, Min 3 and Max 5.
void Bump(TAggrAccum& acc, TTotalsValue kind, double value, const TDataSet& DS, const Variant& raw) {
  acc.Count += 1;
  if (kind == TTotalsValue::Number) {
    acc.Numbers += 1;
    acc.Sum += value;
    // While HasValue is false, Min and Max hold nothing yet, so the first number sets both
    // whatever they stored.
    if (!acc.HasValue || value < acc.Min) acc.Min = value;
    if (!acc.HasValue || value > acc.Max) acc.Max = value;
    acc.HasValue = true;
  } else if (kind == TTotalsValue::Other && acc.Skipped++ == 0) {
    acc.FirstSkippedRow = DS.RecNo();
    try {
      acc.FirstSkippedText = Excerpt(raw.ToString());
      // Control bytes below 0x20 become spaces so that the warning stays on one line.
      for (char& c : acc.FirstSkippedText)  // one line in a message
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    } catch (const std::exception&) {
      // If turning the value into text throws, the warning keeps the row with an empty text.
      acc.FirstSkippedText.clear();
    }
  }
}

// A field name that several data sets of the totals share: the band's own data
// set's field when it is among them, else that of the data set met last.
const TAggrDict::TSourceTotals* PickSource(const TAggrDict::TEntry& Entry, const TDataSet* BandDS) {
  // Null only when no data set has fed this field yet.
  if (Entry.Sources.empty()) return nullptr;
  if (BandDS)
    for (const auto& s : Entry.Sources)
      if (s.Source == BandDS) return &s;
  return &Entry.Sources.back();
}

// The three evaluator callbacks bound to an engine.
struct TCallbacks {
  TGetIdentValueFunc Field;
  TGetIdentValueFunc Var;
  TAggregateFunc Aggregate;
};

// The lambdas capture the engine by reference, so the callbacks must not outlive it.
TCallbacks MakeCallbacks(const TReportEngine& E) {
  TCallbacks cb;
  cb.Field = [&E](const std::string& name, Variant& value) { return E.ResolveFieldValue(name, value); };
  cb.Var = [&E](const std::string& name, Variant& value) { return E.ResolveVarValue(name, value); };
  cb.Aggregate = [&E](const std::string& func, const std::string& field) { return E.EvalAggregate(func, field); };
  return cb;
}

}  // namespace

// A name without a dot is searched only in the current data set. With "src.fld", the data set
// named src is searched first, then "fld" in the current data set. So "Orders.Total", when no
// source is named Orders, reads Total from the current record. Value is emptied first, so a false
// return leaves it empty.
bool TReportEngine::ResolveFieldValue(const std::string& Name, Variant& Value) const {
  Value = Variant();
  const size_t dot = Name.find('.');
  if (dot == std::string::npos) {
    if (IsUsable(FRun->FCurrentDS))
      if (TField* f = FRun->FCurrentDS->FindField(Name)) {
        Value = f->Value();
        return true;
      }
    return false;
  }
  const std::string source = Name.substr(0, dot);
  const std::string field = Name.substr(dot + 1);
  TDataSet* ds = GetDataSource(source);
  if (IsUsable(ds))
    if (TField* f = ds->FindField(field)) {
      Value = f->Value();
      return true;
    }
  if (IsUsable(FRun->FCurrentDS))
    if (TField* f = FRun->FCurrentDS->FindField(field)) {
      Value = f->Value();
      return true;
    }
  return false;
}

// The built-in names are matched case-insensitively before FVariables, so they hide user variables
// of the same name, which are looked up with exact case. The date and time texts are formatted
// from Now() on each call.
bool TReportEngine::ResolveVarValue(const std::string& Name, Variant& Value) const {
  Value = Variant();
  const std::string up = UpperAscii(Name);
  if (up == "D" || up == "DATE" || up == "TARIH") {
    Value = Variant(FormatDateTime("dd.mm.yyyy", Now()));
    return true;
  }
  if (up == "TIME" || up == "SAAT") {
    Value = Variant(FormatDateTime("hh:nn", Now()));
    return true;
  }
  if (up == "DATETIME" || up == "TARIHSAAT") {
    Value = Variant(FormatDateTime("dd.mm.yyyy hh:nn", Now()));
    return true;
  }
  if (up == "PAGENO" || up == "SAYFANO") {
    Value = Variant(GetVariable("PageNo"));
    return true;
  }
  if (up == "TOTALPAGES" || up == "TOPLAMSAYFA") {
    Value = Variant(GetVariable("TotalPages"));
    return true;
  }
  if (up == "RECORDNO" || up == "KAYITNO") {
    Value = Variant(FRun->FRecordNo);
    return true;
  }
  auto it = FVariables.find(Name);
  if (it == FVariables.end()) return false;
  Value = Variant(it->second);
  return true;
}

// Picks the dictionary by scope. A group index out of range gives no dictionary and 0. asNone and
// any other scope use the innermost group, or the report totals when there are no groups.
Variant TReportEngine::EvalAggregate(const std::string& FuncName, const std::string& FieldName) const {
  const TAggrDict* dict = nullptr;
  switch (FRun->FAggScope) {
    case asGroup:
      if (FRun->FAggScopeIdx >= 0 && FRun->FAggScopeIdx < static_cast<int>(FRun->FAggGroup.size()))
        dict = FRun->FAggGroup[static_cast<size_t>(FRun->FAggScopeIdx)].get();
      break;
    case asAll:
      dict = FRun->FAggAll.get();
      break;
    default:
      dict = FRun->FAggGroup.empty() ? FRun->FAggAll.get() : FRun->FAggGroup.back().get();
      break;
  }
  if (!dict) return Variant(int32_t{0});
  const std::string f = UpperAscii(FuncName);

  // The entry of the field and the data set whose records it counts.
  const TAggrDict::TEntry* entry = nullptr;
  const TAggrDict::TSourceTotals* totals = nullptr;
  const size_t dot = FieldName.find('.');
  const TDataSet* named = dot != std::string::npos && dot > 0 ? GetDataSource(FieldName.substr(0, dot)) : nullptr;
  // An empty field name counts the records of the dictionary's first entry, using its first
  // source.
  if (FieldName.empty()) {
    // COUNT(): the records of the data set met first (the master), by its first field.
    entry = dict->FirstEntry();
    totals = entry && !entry->Sources.empty() ? &entry->Sources.front() : nullptr;
  } else if (named) {
    entry = dict->FindField(FieldName.substr(dot + 1));
    if (entry)
      for (const auto& s : entry->Sources)
        if (s.Source == named) totals = &s;
  } else {
    // Without a data source of the name before a dot the name is a field's whole name
    // or, failing that, the field after the dot, as field values fall back.
    entry = dict->FindField(FieldName);
    if (!entry && dot != std::string::npos) entry = dict->FindField(FieldName.substr(dot + 1));
    if (entry) totals = PickSource(*entry, FRun->FAggBandDS);
  }
  const TAggrAccum* acc = totals ? &totals->Acc : nullptr;

  // COUNT includes empty and non-numeric values; a function name other than the five returns int
  // 0.
  if (f == "COUNT") return Variant(static_cast<int64_t>(acc ? acc->Count : 0));
  if (f != "SUM" && f != "AVG" && f != "MIN" && f != "MAX") return Variant(int32_t{0});
  if (!acc) return Variant(int32_t{0});
  // The insert succeeds only the first time a data set and field pair enters FWarnedColumns, so
  // each column is warned once. The message is only queued here and is delivered by
  // TellPendingWarnings.
  if (acc->Skipped > 0 && FRun->FWarnedColumns.emplace(totals->Source, entry->Name).second) {
    std::string source;
    for (const auto& [name, ds] : FNamedDataSources)
      if (ds == totals->Source) {
        source = name;
        break;
      }
    // Named sources are searched first. The default data source's display name is used only when
    // it is that very data set; otherwise the message shows an empty name.
    if (source.empty() && FDataSource && FDataSource == totals->Source) source = FDataSource->DisplayName();
    FRun->FPendingWarnings.push_back("data source \"" + source + "\", field \"" + entry->Name + "\": row " +
                                     std::to_string(acc->FirstSkippedRow) + " holds \"" + acc->FirstSkippedText +
                                     "\", which is not a number; SUM/AVG/MIN/MAX leave it out");
  }
  if (f == "SUM") return Variant(acc->Sum);
  // AVG divides by Numbers, not Count, so values 4, "x" and 8 give 6. Records with no numbers give
  // 0.0, and no records gives int 0.
  if (f == "AVG")
    return acc->Count > 0 ? Variant(acc->Numbers > 0 ? acc->Sum / static_cast<double>(acc->Numbers) : 0.0)
                          : Variant(int32_t{0});
  if (f == "MIN") return acc->HasValue ? Variant(acc->Min) : Variant(int32_t{0});
  return acc->HasValue ? Variant(acc->Max) : Variant(int32_t{0});
}

// Takes warnings from the front one at a time, so warnings that DoWarning itself queues are
// delivered in this same loop, in order.
void TReportEngine::TellPendingWarnings() const {
  std::vector<std::string>& pending = FRun->FPendingWarnings;
  while (!pending.empty()) {
    const std::string message = std::move(pending.front());
    pending.erase(pending.begin());
    DoWarning(message);
  }
}

// Warnings raised while resolving are delivered only after the whole text is built.
std::string TReportEngine::ResolveText(const TReportElement& Element) const {
  std::string text = ResolveTextOf(Element);
  TellPendingWarnings();
  return text;
}

// Order of cases: a DataField with a dot is evaluated as an expression. Another DataField gives
// the current record's field of that name, or is evaluated when no such field exists. When the
// current data set is unusable, a DataField without a dot is ignored and Text is used. In Text,
// "{Name}" is tried as a variable first, then as a template.
std::string TReportEngine::ResolveTextOf(const TReportElement& Element) const {
  const std::string& dataField = Element.DataField;
  auto evalField = [&]() {
    TCallbacks cb = MakeCallbacks(*this);
    Variant v = TExprEvaluator::EvalExpression(dataField, cb.Field, cb.Var, cb.Aggregate);
    return v.IsNull() ? std::string() : v.ToString();
  };
  if (!dataField.empty() && dataField.find('.') != std::string::npos) return evalField();
  if (!dataField.empty() && IsUsable(FRun->FCurrentDS)) {
    if (TField* f = FRun->FCurrentDS->FindField(dataField)) return f->AsString();
    return evalField();
  }
  const std::string& text = Element.Text;
  if (text.size() >= 2 && text.front() == '{' && text.back() == '}') {
    Variant v;
    if (ResolveVarValue(text.substr(1, text.size() - 2), v)) return v.ToString();
  }
  TCallbacks cb = MakeCallbacks(*this);
  return TExprEvaluator::EvalText(text, cb.Field, cb.Var, cb.Aggregate);
}

std::string TReportEngine::ResolveCellText(const std::string& Text) const {
  if (Text.empty()) return std::string();
  TCallbacks cb = MakeCallbacks(*this);
  std::string text = TExprEvaluator::EvalText(Text, cb.Field, cb.Var, cb.Aggregate);
  TellPendingWarnings();
  return text;
}

// Group conditions see only this data set's fields and the user variables; there are no built-ins
// and no aggregates. A condition that is a plain field name skips the evaluator.
std::string TReportEngine::EvalGroupValue(const std::string& Expr, TDataSet* ADataSet) const {
  if (Expr.empty() || !IsUsable(ADataSet)) return std::string();
  if (TField* f = ADataSet->FindField(Expr)) return f->AsString();
  TGetIdentValueFunc field = [ADataSet](const std::string& name, Variant& value) {
    value = Variant();
    if (!IsUsable(ADataSet)) return false;
    TField* f = ADataSet->FindField(name);
    if (!f) return false;
    value = f->Value();
    return true;
  };
  TGetIdentValueFunc var = [this](const std::string& name, Variant& value) {
    value = Variant();
    auto it = FVariables.find(name);
    if (it == FVariables.end()) return false;
    value = Variant(it->second);
    return true;
  };
  Variant v = TExprEvaluator::EvalExpression(Expr, field, var, TAggregateFunc());
  return v.IsNull() ? std::string() : v.ToString();
}

// ---- Totals ----

void TReportEngine::InitAggregates(int GroupCount) {
  // Replaces the group dictionaries with new ones, one per level, while the report-wide dictionary
  // is only cleared; the scope goes back to asNone.
  FRun->FAggGroup.clear();
  for (int i = 0; i < GroupCount; ++i) FRun->FAggGroup.push_back(std::make_unique<TAggrDict>());
  FRun->FAggAll->Clear();
  FRun->FAggScope = asNone;
}

void TReportEngine::ResetAggregates() {
  FRun->FAggAll->Clear();
  for (auto& d : FRun->FAggGroup) d->Clear();
  if (FRun->FAggRun) FRun->FAggRun->Clear();
}

// Levels out of range are ignored.
void TReportEngine::ResetGroupAggregate(int Level) {
  auto& groups = FRun->FAggGroup;
  if (Level >= 0 && Level < static_cast<int>(groups.size())) groups[static_cast<size_t>(Level)]->Clear();
}

// Any type not listed, strings and dates included, gives false.
bool TReportEngine::IsAggregateNumeric(TFieldType Type) {
  switch (Type) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD:
    case ftAutoInc: case ftLargeint: case ftFMTBcd: case ftLongWord: case ftShortint: case ftByte:
    case ftExtended: case ftSingle:
      return true;
    default:
      return false;
  }
}

// Each field of the current record goes into the report totals, the run totals when present and
// every group level, keyed by field name and data set. A field whose read throws counts as null,
// so it raises Count and nothing else.
void TReportEngine::AccumulateRecord(TDataSet* ADataSet) {
  if (!IsUsable(ADataSet)) return;
  for (int i = 0; i < ADataSet->FieldCount(); ++i) {
    const TField& field = ADataSet->Fields(i);
    const std::string& key = field.FieldName();
    Variant value;
    try {
      value = field.Value();
    } catch (const std::exception&) {
      value = Variant::Null();
    }
    double number = 0;
    const TTotalsValue kind = ReadForTotals(value, number);
    Bump(FRun->FAggAll->GetOrAdd(key, ADataSet), kind, number, *ADataSet, value);
    if (FRun->FAggRun) Bump(FRun->FAggRun->GetOrAdd(key, ADataSet), kind, number, *ADataSet, value);
    for (auto& d : FRun->FAggGroup) Bump(d->GetOrAdd(key, ADataSet), kind, number, *ADataSet, value);
  }
}

}  // namespace korvel
