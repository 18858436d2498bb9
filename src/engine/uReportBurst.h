#pragma once

// Bursting: one PDF per distinct value of a field of a report's master data (one
// invoice per file), each a run of its own with its own page numbers and totals.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/uReportEngine.h"
#include "report/uReportDef.h"
#include "rtl/Export.h"

namespace korvel {

// The records of one value of the burst field.
struct TBurstPart {
  std::string Value;             // the field's text on these records ("" for Null)
  std::vector<TRecordRun> Runs;  // the records, in the data set's order
  int64_t RecordCount() const {
    int64_t n = 0;
    for (const TRecordRun& r : Runs) n += r.Last - r.First + 1;
    return n;
  }
};

// Splits the master data of a report by the text of one field and renders each part.
//
// The field's data set is read once, when the burst is made: its records are grouped
// by the field's text (as TField::AsString gives it), the parts in the order their
// values first appear. Records of one value that are not next to each other go into
// the same part, in data order, so data sorted by the field gives one run per part.
// Each part is then a normal run of the report over its own records only
// (TReportEngine::SetMasterRecords): detail data follows the master records as usual,
// and "Page N of M", totals and record numbers count that part alone.
class KORVEL_EXPORT TReportBurst {
 public:
  // Field is "FIELD" of the data source of Page's first master band, or "SOURCE.FIELD"
  // for a bound data source that a master band of Page (not of a subreport) reads.
  // Raises Exception naming the report, data source and field when the field is not
  // found, the data source is not bound or not open, no master band reads it, or it is
  // an SQLite query with parameters (which would give other records on every run).
  // Engine and Page must outlive the burst; the engine's data sources are discovered
  // first, as ExportPDF does.
  TReportBurst(TReportEngine& Engine, TReportPage& Page, const std::string& Field);

  // The data source name ("" for the engine's DataSource) and the field's name in it.
  const std::string& DataSourceName() const { return FDataSourceName; }
  const std::string& FieldName() const { return FFieldName; }
  const std::vector<TBurstPart>& Parts() const { return FParts; }

  // Renders the report over the records of part Index into AOutputFile (written under
  // a temporary name and renamed into place, as ExportPDF writes it). The engine's
  // limit on the master records holds only during the call. Raises Exception naming
  // the index and the count when Index is not below Parts().size().
  void ExportPDF(size_t Index, const std::string& AOutputFile);

  // A value's text made usable as a file name: every byte of a path separator ("/",
  // "\"), a control character (below 0x20 and 0x7F), a character that some file
  // systems refuse (: * ? " < > |) or malformed UTF-8 becomes "_"; a "." that follows
  // a "." becomes "_" (no ".." anywhere); a leading "." or "-" becomes "_"; the result
  // is cut to at most MaxBytes bytes at a character boundary, and then a trailing "."
  // becomes "_"; an empty result is "_".
  static std::string SafeFileName(const std::string& Value, size_t MaxBytes = kMaxNameBytes);
  static constexpr size_t kMaxNameBytes = 120;

  // The share, 0 to Count - 1, that a value's part belongs to when the parts of a burst
  // are dealt out to Count independent runs (Count at least 1). It depends on the
  // value's bytes alone (64-bit FNV-1a, mixed by the SplitMix64 finaliser, modulo
  // Count), the same on every machine and in every version, so that runs which never
  // talk to each other write disjoint sets of files that together make the whole burst.
  static uint32_t ShardOf(const std::string& Value, uint32_t Count);

 private:
  TReportEngine& FEngine;
  TReportPage& FPage;
  TDataSet* FDataSet = nullptr;
  std::string FDataSourceName;
  std::string FFieldName;
  std::vector<TBurstPart> FParts;
};

// File names for the parts of a burst, each different from those given before: a name
// met again (ignoring the case of ASCII letters, so that the files stay apart on file
// systems that ignore it) gets "-2", "-3", ... appended.
class KORVEL_EXPORT TBurstFileNames {
 public:
  // SafeFileName of Value, made unique.
  std::string Add(const std::string& Value);

 private:
  std::unordered_set<std::string> FTaken;       // names given, in lower case
  std::unordered_map<std::string, int> FNext;   // next suffix to try for a name, in lower case
};

}  // namespace korvel
