/*
 * Parses the command-line options that report-running commands share and turns them into a bound
 * TReportEngine. ParseReportRunOptions fills a TReportRunOptions and accepts render-only and limit
 * options only when the caller allows them. TDataBinding then binds each --data source, the
 * variables and the PDF document information to the engine. It also warns about sources bound but
 * unread or read but unbound, and checks SQLite parameters against their master's fields. The
 * CheckOutput functions compare an existing output file by device and inode against the reports,
 * data files and files the reports reference, and refuse the run on a match.
 */
#include "DataBinding.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "Command.h"
#include "data/uSqliteDataSet.h"
#include "engine/uReportEngine.h"
#include "report/uReportDef.h"
#include "rtl/AsciiCase.h"
#include "rtl/Exception.h"

namespace korvel::cli {

const char* const kDataOptionsHelp =
    "  --data NAME=SOURCE    bind a data source (repeatable). SOURCE is FILE.csv (a header row,\n"
    "                        RFC 4180 quoting), FILE.json (an array of objects), csv:FILE or\n"
    "                        json:FILE (any file name, e.g. csv:/dev/stdin) or sqlite:DBFILE:SQL,\n"
    "                        whose SQL may name parameters :Master.Field, bound from the current\n"
    "                        record of the data source Master. An empty NAME binds the report's\n"
    "                        default data source (the data bands without a dataSource)\n"
    "  --var NAME=VALUE      set a report variable (repeatable)\n";

const char* const kDocumentInfoOptionsHelp =
    "  --title TEXT, --author TEXT, --subject TEXT, --keywords TEXT, --creator TEXT\n"
    "                        PDF document information, in place of the report's own\n";

const char* const kBudgetOptionsHelp =
    "  --max-pages N         stop with an error once the document runs to more than N pages\n"
    "                        (default 100000; 0: no limit)\n"
    "  --timeout S           stop with an error once the run has taken S seconds, reading the\n"
    "                        reports and the data included (a decimal number; default and 0: no\n"
    "                        limit)\n"
    "  --max-memory MB       stop with an error once the memory that the input decides (rows of\n"
    "                        data, decoded pictures, page contents, a document kept in memory)\n"
    "                        passes MB mebibytes (default 4096; 0: no limit). A run stopped by a\n"
    "                        limit leaves no output file\n";

// The byte limit is 4096 shifted by 20, that is 4096 MiB; a timeout of 0 means none, and the
// Setting fields name the option governing each limit.
TRunLimits TReportRunOptions::DefaultRunLimits() {
  TRunLimits limits;
  limits.MaxPages = 100000;
  limits.TimeoutSeconds = 0;
  limits.MaxMemoryBytes = uint64_t{4096} << 20;
  limits.PagesSetting = "--max-pages";
  limits.TimeSetting = "--timeout";
  limits.MemorySetting = "--max-memory";
  return limits;
}

namespace {

// A whole number of 0 or more for a limit option, at most Max.
uint64_t ParseCount(const std::string& option, const std::string& text, uint64_t max) {
  uint64_t value = 0;
  bool ok = !text.empty() && text.size() <= 20;
  for (char c : text) {
    if (!ok || c < '0' || c > '9') {
      ok = false;
      break;
    }
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (max - digit) / 10) {
      ok = false;
      break;
    }
    value = value * 10 + digit;
  }
  if (!ok)
    throw UsageError{option + " expects a whole number from 0 to " + std::to_string(max) + ", got \"" + text + "\""};
  return value;
}

// Seconds for --timeout: a decimal number of 0 or more (at most about 31 years).
double ParseSeconds(const std::string& option, const std::string& text) {
  constexpr double kMax = 1e9;
  size_t used = 0;
  double value = -1;
  const bool plain = !text.empty() && text.find_first_not_of("0123456789.") == std::string::npos;
  try {
    if (plain) value = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (!plain || used != text.size() || !(value >= 0) || value > kMax)
    throw UsageError{option + " expects seconds, a number from 0 to 1000000000 such as 30 or 2.5, got \"" + text +
                     "\""};
  return value;
}

// "NAME=VALUE" split at the first "=".
std::pair<std::string, std::string> SplitAssignment(const std::string& option, const std::string& text) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos) throw UsageError{option + " expects NAME=VALUE, got \"" + text + "\""};
  return {text.substr(0, eq), text.substr(eq + 1)};
}

// The files a --data SOURCE may name: FILE, csv:FILE, json:FILE, sqlite:DBFILE:SQL.
std::vector<std::string> DataSourceFiles(const std::string& source) {
  std::vector<std::string> files{source};
  const size_t colon = source.find(':');
  if (colon != std::string::npos) {
    files.push_back(source.substr(colon + 1));
    const size_t second = source.find(':', colon + 1);
    if (second != std::string::npos) files.push_back(source.substr(colon + 1, second - colon - 1));
  }
  return files;
}

// Device and inode match the same file under another path or hard link; a path that cannot be
// stat'd never matches.
bool SameFile(const struct stat& a, const std::string& path) {
  struct stat b {};
  return ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string Describe(const std::string& name) {
  return name.empty() ? "the default data source" : "data source \"" + name + "\"";
}

}  // namespace

namespace {

// The existing regular file at the output path, or false when there is none to protect.
bool ExistingOutput(const TReportRunOptions& options, struct stat& out) {
  if (options.Output.empty() || options.Output == "-") return false;
  return ::stat(options.Output.c_str(), &out) == 0 && S_ISREG(out.st_mode);
}

[[noreturn]] void RefuseOutput(const TReportRunOptions& options, const std::string& what) {
  throw Exception("Output file \"" + options.Output + "\" is " + what + " of this run; write the PDF elsewhere");
}

}  // namespace

// Throws at the first report or data-file candidate that is the output file itself.
void CheckOutputIsNoInput(const TReportRunOptions& options) {
  struct stat out {};
  if (!ExistingOutput(options, out)) return;
  auto refuse = [&](const std::string& what) { RefuseOutput(options, what); };
  for (const std::string& report : options.Reports)
    if (SameFile(out, report)) refuse("the report file \"" + report + "\"");
  for (const auto& [name, source] : options.Data)
    for (const std::string& file : DataSourceFiles(source))
      if (SameFile(out, file)) refuse("the data file \"" + file + "\" of data source \"" + name + "\"");
}

void CheckOutputIsNoReferencedFile(const TReportRunOptions& options, const std::vector<TReportPage*>& pages) {
  struct stat out {};
  if (!ExistingOutput(options, out)) return;
  // Reports and pages are walked in step; the shorter one bounds the loop.
  for (size_t i = 0; i < options.Reports.size() && i < pages.size(); ++i) {
    const std::string& report = options.Reports[i];
    for (const TReportFileUse& use : ReportFileUses(*pages[i], report))
      if (SameFile(out, use.Path))
        RefuseOutput(options, "the " + use.What + " file \"" + use.Path + "\" of " + use.Where + " in \"" +
                                  use.File + "\"");
  }
}

// Loads each report only when an output file exists; loaded owns the pages for the call and pages
// passes them as plain pointers to the overload above.
void CheckOutputIsNoReferencedFile(const TReportRunOptions& options) {
  struct stat out {};
  if (!ExistingOutput(options, out)) return;
  std::vector<std::unique_ptr<TReportPage>> loaded;
  std::vector<TReportPage*> pages;
  for (const std::string& report : options.Reports) {
    loaded.push_back(std::make_unique<TReportPage>());
    loaded.back()->LoadFromFile(report);
    pages.push_back(loaded.back().get());
  }
  CheckOutputIsNoReferencedFile(options, pages);
}

TReportRunOptions ParseReportRunOptions(const std::vector<std::string>& args, bool allowOutput, bool allowLimits,
                                        const char* outputHint) {
  TReportRunOptions o;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // After "--" every argument is a report, and so is a lone "-"; an empty argument lands here
    // too and is refused.
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      if (arg.empty()) throw UsageError{"empty report file name"};
      o.Reports.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "-q" || arg == "--quiet") {
      o.Quiet = true;
      continue;
    }
    // Options with a value: "--name value" or "--name=value".
    std::string name = arg;
    std::string value;
    bool haveValue = false;
    // Only long options take "=value"; "-o=x" stays the name "-o=x" and is unknown.
    if (arg.rfind("--", 0) == 0) {
      const size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
        haveValue = true;
      }
    }
    static const char* const kValued[] = {"-o",        "--output",  "--data",     "--var",       "--title",
                                          "--author",  "--subject", "--keywords", "--creator",   "--max-pages",
                                          "--timeout", "--max-memory", "--burst",
                                          "--shard",   "--shard-from-env"};
    bool known = false;
    for (const char* k : kValued) known = known || name == k;
    // Only render writes a document: the output and its information are its options.
    const bool renderOnly = name == "-o" || name == "--output" || name == "--title" || name == "--author" ||
                            name == "--subject" || name == "--keywords" || name == "--creator" ||
                            name == "--burst" || name == "--shard" || name == "--shard-from-env";
    const bool limit = name == "--max-pages" || name == "--timeout" || name == "--max-memory";
    // An option this command does not allow gets the same "unknown option" message as a misspelt
    // one.
    if (!known || (!allowOutput && renderOnly) || (!allowLimits && limit))
      throw UsageError{"unknown option \"" + arg + "\""};
    if (!haveValue) {
      if (i + 1 >= args.size()) throw UsageError{name + " needs a value"};
      // The next argument is taken whatever it looks like, so "-o -" selects standard output and
      // "--var -x" gets "-x" as its value.
      value = args[++i];
    }
    if (name == "-o" || name == "--output") {
      if (value.empty()) throw UsageError{name + " needs a file name"};
      if (!o.Output.empty()) throw UsageError{"the output file is given twice"};
      o.Output = value;
    } else if (name == "--data") {
      auto [dsName, source] = SplitAssignment(name, value);
      if (source.empty()) throw UsageError{"--data " + value + " names no source after \"=\""};
      o.Data.emplace_back(std::move(dsName), std::move(source));
    } else if (name == "--var") {
      auto assignment = SplitAssignment(name, value);
      if (assignment.first.empty()) throw UsageError{"--var " + value + " names no variable before \"=\""};
      o.Variables.push_back(std::move(assignment));
    } else if (name == "--title") {
      o.Title = value;
    } else if (name == "--author") {
      o.Author = value;
    } else if (name == "--subject") {
      o.Subject = value;
    } else if (name == "--keywords") {
      o.Keywords = value;
    } else if (name == "--max-pages") {
      o.Limits.MaxPages = ParseCount(name, value, UINT32_MAX);
    } else if (name == "--timeout") {
      o.Limits.TimeoutSeconds = ParseSeconds(name, value);
    } else if (name == "--max-memory") {
      // ParseCount caps the mebibytes at UINT64_MAX >> 20, so shifting by 20 into bytes cannot
      // overflow.
      o.Limits.MaxMemoryBytes = ParseCount(name, value, UINT64_MAX >> 20) << 20;
    } else if (name == "--burst") {
      if (value.empty()) throw UsageError{"--burst needs a field name"};
      if (!o.Burst.empty()) throw UsageError{"--burst is given twice"};
      o.Burst = value;
    } else if (name == "--shard" || name == "--shard-from-env") {
      if (!o.Shard.empty() || !o.ShardFromEnv.empty())
        throw UsageError{"--shard or --shard-from-env is given twice"};
      if (value.empty()) throw UsageError{name + " needs a value"};
      (name == "--shard" ? o.Shard : o.ShardFromEnv) = value;
    } else {
      // Of the known valued options only --creator reaches this branch.
      o.Creator = value;
    }
  }
  if (o.Reports.empty()) throw UsageError{"expects at least one report file"};
  // outputHint completes the message, e.g. "expects an output file (-o OUT.pdf)" when the hint is
  // "OUT.pdf".
  if (allowOutput && o.Output.empty()) throw UsageError{std::string("expects an output file (-o ") + outputHint + ")"};
  return o;
}

TDataBinding::TDataBinding(const TReportRunOptions& options) : FOptions(options) {
  // Sources are added in command-line order; they are opened in Bind.
  for (const auto& [name, source] : options.Data) FList.Add(name, source);
}

void TDataBinding::Bind(TReportEngine& engine) {
  FList.OpenAll();
  for (int i = 0; i < FList.Count(); ++i) {
    // An empty name binds the engine's default data source, used by data bands without a
    // dataSource.
    if (FList.Name(i).empty())
      engine.SetDataSource(&FList.DataSet(i));
    else
      engine.SetDataSource(FList.Name(i), &FList.DataSet(i));
  }
  for (const auto& [name, value] : FOptions.Variables) engine.SetVariable(name, value);
  engine.SetPdfTitle(FOptions.Title);
  engine.SetPdfAuthor(FOptions.Author);
  engine.SetPdfSubject(FOptions.Subject);
  engine.SetPdfKeywords(FOptions.Keywords);
  engine.SetPdfCreator(FOptions.Creator);
}

std::vector<std::string> TDataBinding::Warnings(const std::vector<TDataSourceUse>& uses) const {
  std::set<std::string> read;
  // A source counts as read when a report use names it or an SQLite parameter :Master.Field names
  // it as master, the text before the first dot.
  for (const TDataSourceUse& use : uses) read.insert(use.Name);
  // A master of an SQLite query is read through the query's parameters.
  for (int i = 0; i < FList.Count(); ++i) {
    if (const auto* sql = dynamic_cast<const TSqliteDataSet*>(&FList.DataSet(i))) {
      for (const std::string& param : sql->ParamNames()) read.insert(param.substr(0, param.find('.')));
    }
  }

  std::vector<std::string> warnings;
  for (const auto& [name, source] : FOptions.Data) {
    if (read.count(name)) continue;
    if (name.empty())
      warnings.push_back("the default data source (--data =" + source +
                         ") is not read: no data band of the report goes without a dataSource");
    else
      warnings.push_back("data source \"" + name + "\" (--data " + name + "=" + source +
                         ") is not read by the report");
  }
  std::set<std::string> told;
  for (const TDataSourceUse& use : uses) {
    // Skips uses of the default source, sources that are bound, and names already reported, so
    // each unbound source is named once.
    if (use.Name.empty() || FList.Find(use.Name) || !told.insert(use.Name).second) continue;
    std::string where = use.Where;
    if (!use.File.empty()) where += " of " + use.File;
    warnings.push_back("data source \"" + use.Name + "\" is read by " + where + " but nothing binds it (--data " +
                       use.Name + "=SOURCE)");
  }
  return warnings;
}

// SQLite sets give their query's column names; other sets are opened and their fields listed, with
// any error prefixed by the data source it came from. Then each :Master.Field parameter's field
// must appear in its master's list, ignoring ASCII case.
std::map<std::string, std::vector<std::string>> TDataBinding::ReadFieldNames() {
  std::map<std::string, std::vector<std::string>> names;
  for (int i = 0; i < FList.Count(); ++i) {
    const std::string& name = FList.Name(i);
    std::vector<std::string>& fields = names[name];
    TDataSet& set = FList.DataSet(i);
    try {
      if (auto* sql = dynamic_cast<TSqliteDataSet*>(&set)) {
        fields = sql->FieldNamesOfQuery();
      } else {
        set.Open();
        for (int f = 0; f < set.FieldCount(); ++f) fields.push_back(set.Fields(f).FieldName());
      }
    } catch (const Exception& e) {
      throw Exception(Describe(name) + ": " + e.what());
    }
  }
  // A parameter :Master.Field names a field its master has.
  for (int i = 0; i < FList.Count(); ++i) {
    const auto* sql = dynamic_cast<const TSqliteDataSet*>(&FList.DataSet(i));
    if (!sql) continue;
    for (const std::string& param : sql->ParamNames()) {
      const size_t dot = param.find('.');
      const std::string master = param.substr(0, dot), field = param.substr(dot + 1);
      // An unbound master gets an empty list here, so any parameter naming it fails the check
      // below.
      const std::vector<std::string>& fields = names[master];
      if (std::none_of(fields.begin(), fields.end(), [&](const std::string& f) { return SameTextAscii(f, field); }))
        throw Exception(Describe(FList.Name(i)) + ": " + sql->DisplayName() + ": parameter :" + param +
                        ": data source \"" + master + "\" has no field \"" + field + "\"");
    }
  }
  return names;
}

}  // namespace korvel::cli
