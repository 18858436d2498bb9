#pragma once

// The command-line options shared by the commands that run reports (render, pages):
// report files, --data NAME=SOURCE, --var NAME=VALUE, the PDF document information,
// the limits of the run (--max-pages, --timeout, --max-memory) and --quiet, and
// binding them to a report engine.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "data/uDataSourceFactory.h"
#include "engine/uReportInspect.h"
#include "rtl/RunBudget.h"

namespace korvel {
class TReportEngine;
}

namespace korvel::cli {

struct TReportRunOptions {
  std::vector<std::string> Reports;                              // report files, in order
  std::string Output;                                            // -o / --output
  std::vector<std::pair<std::string, std::string>> Data;         // NAME, SOURCE
  std::vector<std::pair<std::string, std::string>> Variables;    // NAME, VALUE
  std::string Title, Author, Subject, Keywords, Creator;         // PDF document information
  std::string Burst;                                             // --burst FIELD (render only)
  std::string Shard;                                             // --shard K/N, as given (render only)
  std::string ShardFromEnv;                                      // --shard-from-env VAR/N, as given
  bool Quiet = false;
  TRunLimits Limits = DefaultRunLimits();                        // --max-pages, --timeout, --max-memory

  // The limits of a run when the command line sets none: 100000 pages, no time limit,
  // 4096 MB of the memory that input sizes decide.
  static TRunLimits DefaultRunLimits();
};

// Help lines of the options above, for the commands' help texts.
extern const char* const kDataOptionsHelp;
extern const char* const kDocumentInfoOptionsHelp;
extern const char* const kBudgetOptionsHelp;

// Reads the command line of a report-running command. `allowOutput` says whether
// -o/--output and the document information options are accepted, `allowLimits` whether
// --max-pages, --timeout and --max-memory are. Throws UsageError for unknown options,
// missing option values, a --data or --var without "=", a variable without a name, a
// limit that is no number of its kind and a missing report file. Options may be written "--data X=Y" or "--data=X=Y"; "--" ends the
// options. A missing -o says "expects an output file (-o <outputHint>)".
TReportRunOptions ParseReportRunOptions(const std::vector<std::string>& args, bool allowOutput,
                                        bool allowLimits = false, const char* outputHint = "OUT.pdf");

// Raises Exception naming both when the output file (after following symbolic links)
// is one of the run's input files: a report file or the file of a --data source. Only
// an existing regular file is compared; special files such as /dev/null are written
// directly and may be both. Called before anything is read.
void CheckOutputIsNoInput(const TReportRunOptions& options);

// The same for the files the reports name, known once they are loaded: the pictures
// and subreport files of every report (ReportFileUses). Loads the reports; called
// before anything is written.
void CheckOutputIsNoReferencedFile(const TReportRunOptions& options);
// The same for reports already loaded, one per options.Reports entry.
void CheckOutputIsNoReferencedFile(const TReportRunOptions& options, const std::vector<TReportPage*>& pages);

// The data sets of the command line, opened, and bound to an engine: an empty name
// becomes the engine's DataSource, every other name a named data source. Variables
// and the document information are set too. The list must outlive the engine's use
// of its data sets.
class TDataBinding {
 public:
  // Creates the data sets; a bad source text raises Exception naming the source.
  explicit TDataBinding(const TReportRunOptions& options);
  // Opens the data sets (errors name the data source) and binds everything to engine.
  void Bind(TReportEngine& engine);
  // Warnings about the data of the command line against what the reports read
  // (ReportDataSourceUses): a data source given with --data that no report reads
  // (nor any SQLite query as its master), and a named data source that a report reads
  // but nothing binds. Unbound reads of the default data source are not warned about:
  // a data band without data prints once, which reports use on purpose.
  std::vector<std::string> Warnings(const std::vector<TDataSourceUse>& uses) const;
  // The field names of every data set, by data-source name, for a check: CSV and JSON
  // data are opened, SQLite queries only prepared (not run). Errors name the data
  // source as Bind's do.
  std::map<std::string, std::vector<std::string>> ReadFieldNames();

 private:
  const TReportRunOptions& FOptions;
  TDataSourceList FList;
};

}  // namespace korvel::cli
