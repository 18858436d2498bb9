/*
 * Renders one report once per distinct value of a burst field into files named by an output
 * pattern, and can write just one shard of those files. RenderBurst checks the command line, the
 * shard and the output folder before loading anything. It then loads the report, binds the data
 * through TDataBinding and asks TReportBurst for the parts. Every file name is expanded and
 * checked against the run's inputs before the files of this shard are exported. CheckUsage and the
 * public placeholder functions all search through FindPlaceholder.
 */
#include "Burst.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Command.h"
#include "engine/uReportBurst.h"
#include "engine/uReportEngine.h"
#include "engine/uReportInspect.h"
#include "report/uReportDef.h"
#include "rtl/Exception.h"

namespace korvel::cli {

namespace {

const char* const kFieldPlaceholder = "{FIELD}";

// Start of the first placeholder in Text at or after From, and its length.
size_t FindPlaceholder(const std::string& Text, const std::string& Field, size_t From, size_t& Length) {
  const std::string named = "{" + Field + "}";
  const size_t a = Text.find(kFieldPlaceholder, From);
  const size_t b = Text.find(named, From);
  if (b != std::string::npos && (a == std::string::npos || b < a)) {
    Length = named.size();
    return b;
  }
  Length = std::char_traits<char>::length(kFieldPlaceholder);
  return a;
}

// The folder the files go into: the pattern up to its last "/" ("." without one).
std::string OutputFolder(const std::string& Pattern) {
  const size_t slash = Pattern.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : Pattern.substr(0, slash);
}

// The folder test looks at the pattern up to and including its last slash, so "{FIELD}/a.pdf" is
// refused while "out/{FIELD}.pdf" passes; the folder stays one fixed path, which CheckFolder
// checks only once.
void CheckUsage(const TReportRunOptions& options) {
  if (options.Output == "-")
    throw UsageError{"--burst writes one file per value; -o - (standard output) holds only one"};
  if (options.Reports.size() != 1) throw UsageError{"--burst takes one report file"};
  const std::string& pattern = options.Output;
  if (!BurstPatternHasPlaceholder(pattern, options.Burst))
    throw UsageError{"with --burst, -o needs {FIELD} (or {" + options.Burst +
                     "}) where each file's value goes, e.g. -o 'out/{FIELD}.pdf'"};
  const size_t slash = pattern.rfind('/');
  if (slash != std::string::npos && BurstPatternHasPlaceholder(pattern.substr(0, slash + 1), options.Burst))
    throw UsageError{"with --burst, {FIELD} goes in the file name of -o, not in its folder"};
}

// A decimal number of at most 7 digits, or nothing.
std::optional<uint32_t> SmallNumber(const std::string& Text) {
  if (Text.empty() || Text.size() > 7) return std::nullopt;
  uint32_t n = 0;
  for (const char c : Text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<uint32_t>(c - '0');
  }
  return n;
}

// Letters, digits and underscores, not starting with a digit: JOB_COMPLETION_INDEX passes, 1X and
// A-B do not.
bool IsEnvName(const std::string& Name) {
  if (Name.empty() || (Name[0] >= '0' && Name[0] <= '9')) return false;
  for (const char c : Name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

constexpr uint32_t kMaxShards = 1000000;

}  // namespace

TBurstShard ParseBurstShard(const TReportRunOptions& options) {
  TBurstShard shard;
  const bool fromEnv = !options.ShardFromEnv.empty();
  // Without either option the default 0 of 1 is returned, so the run writes every part.
  if (!fromEnv && options.Shard.empty()) return shard;
  const std::string option = fromEnv ? "--shard-from-env " + options.ShardFromEnv : "--shard " + options.Shard;
  const std::string& text = fromEnv ? options.ShardFromEnv : options.Shard;
  // The text splits at its last slash: "2/4" gives K "2" and N 4; with --shard-from-env "IDX/4"
  // the variable IDX supplies K.
  const size_t slash = text.rfind('/');
  const std::string first = slash == std::string::npos ? text : text.substr(0, slash);
  const std::optional<uint32_t> count =
      slash == std::string::npos ? std::nullopt : SmallNumber(text.substr(slash + 1));
  if (!count || (fromEnv ? !IsEnvName(first) : !SmallNumber(first)))
    throw UsageError{option + ": expected " +
                     (fromEnv ? std::string("VAR/N, the environment variable that holds the shard number and "
                                            "the number of shards, as in --shard-from-env JOB_COMPLETION_INDEX/4")
                              : std::string("K/N, the shard (counted from 0) and the number of shards, as in "
                                            "--shard 0/4"))};
  // N is checked before K so that the range in the messages, 0 to N-1, is meaningful.
  if (*count < 1 || *count > kMaxShards)
    throw UsageError{option + ": the number of shards must be from 1 to " + std::to_string(kMaxShards)};
  const std::string range = "from 0 to " + std::to_string(*count - 1) + " (shards are counted from 0)";
  std::optional<uint32_t> index;
  if (fromEnv) {
    const char* env = std::getenv(first.c_str());
    if (env == nullptr || *env == '\0')
      throw UsageError{option + ": the environment variable " + first + " is not set"};
    index = SmallNumber(env);
    if (!index || *index >= *count)
      throw UsageError{option + ": " + first + " is \"" + env + "\", not a shard number " + range};
  } else {
    // first already passed SmallNumber at the format check, so index always holds a value here.
    index = SmallNumber(first);
    if (*index >= *count) throw UsageError{option + ": the shard must be " + range};
  }
  shard.Index = *index;
  shard.Count = *count;
  return shard;
}

namespace {

// Refuses a missing path or one that is not a directory; stat follows symbolic links, so a link to
// a folder passes.
void CheckFolder(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0)
    throw Exception("Output folder \"" + folder + "\" does not exist; create it first");
  if (!S_ISDIR(st.st_mode)) throw Exception("Output folder \"" + folder + "\" is not a folder");
}

}  // namespace

bool BurstPatternHasPlaceholder(const std::string& Pattern, const std::string& Field) {
  size_t length = 0;
  return FindPlaceholder(Pattern, Field, 0, length) != std::string::npos;
}

std::string ExpandBurstPattern(const std::string& Pattern, const std::string& Field, const std::string& Name) {
  std::string out;
  size_t from = 0;
  size_t length = 0;
  // Each round copies the text from the previous placeholder's end up to this one, then Name, and
  // resumes after the placeholder, so Name itself is never searched; "out/{FIELD}-{id}.pdf" with
  // Field "id" and Name "7" gives "out/7-7.pdf".
  for (size_t at; (at = FindPlaceholder(Pattern, Field, from, length)) != std::string::npos; from = at + length)
    out += Pattern.substr(from, at - from) + Name;
  return out + Pattern.substr(from);
}

int RenderBurst(const TReportRunOptions& options) {
  CheckUsage(options);
  const TBurstShard shard = ParseBurstShard(options);
  CheckFolder(OutputFolder(options.Output));

  const std::string& report = options.Reports.front();
  TDataBinding binding(options);
  TReportPage page;
  page.LoadFromFile(report);
  const std::vector<std::string> warnings = binding.Warnings(ReportDataSourceUses(page, report));
  TReportEngine engine;
  binding.Bind(engine);
  if (!options.Quiet)
    for (const std::string& w : warnings) Warn("render", w);

  // Warnings of the runs (a column whose totals leave values out), each message once
  // for all the files.
  std::set<std::string> told;
  if (!options.Quiet)
    engine.SetOnWarning([&](const std::string& message) {
      if (told.insert(message).second) Warn("render", message);
    });
  engine.SetReportFile(report);
  TReportBurst burst(engine, page, options.Burst);

  // Every file name is known, and checked against the inputs, before the first is written.
  // The names are given over all the parts, whichever shard this run writes, so that a
  // value's file has the same name in every shard and in the whole burst.
  std::vector<std::string> files;
  std::vector<size_t> mine;  // the parts this run writes
  TBurstFileNames names;
  for (const TBurstPart& part : burst.Parts()) {
    // Every part gets its name, including parts other shards write, so the positions in files
    // match the part indexes ExportPDF takes.
    files.push_back(ExpandBurstPattern(options.Output, options.Burst, names.Add(part.Value)));
    TReportRunOptions one = options;
    one.Output = files.back();
    // Each expanded name goes through the single-output check, which refuses it when it is an
    // existing report or data file of this run.
    CheckOutputIsNoInput(one);
    // mine keeps indexes into files, which are also the burst's part indexes.
    if (TReportBurst::ShardOf(part.Value, shard.Count) == shard.Index) mine.push_back(files.size() - 1);
  }
  if (files.empty() && !options.Quiet)
    Warn("render", "no file written: the data source of --burst " + options.Burst + " has no records");
  else if (mine.empty() && !options.Quiet)
    Warn("render", "no file written: none of the " + std::to_string(files.size()) + " values of --burst " +
                       options.Burst + " falls to shard " + std::to_string(shard.Index) + " of " +
                       std::to_string(shard.Count));

  for (const size_t i : mine) {
    // Files are written in part order; each path is printed and flushed right after its file is
    // done, so a reader of standard output sees it at once.
    burst.ExportPDF(i, files[i]);
    if (!options.Quiet) {
      std::printf("%s\n", files[i].c_str());
      std::fflush(stdout);
    }
  }
  return kExitOk;
}

}  // namespace korvel::cli
