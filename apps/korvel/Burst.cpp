#include "Burst.h"

#include <sys/stat.h>

#include <cstdio>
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
  for (size_t at; (at = FindPlaceholder(Pattern, Field, from, length)) != std::string::npos; from = at + length)
    out += Pattern.substr(from, at - from) + Name;
  return out + Pattern.substr(from);
}

int RenderBurst(const TReportRunOptions& options) {
  CheckUsage(options);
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
  std::vector<std::string> files;
  TBurstFileNames names;
  for (const TBurstPart& part : burst.Parts()) {
    files.push_back(ExpandBurstPattern(options.Output, options.Burst, names.Add(part.Value)));
    TReportRunOptions one = options;
    one.Output = files.back();
    CheckOutputIsNoInput(one);
  }
  if (files.empty() && !options.Quiet)
    Warn("render", "no file written: the data source of --burst " + options.Burst + " has no records");

  for (size_t i = 0; i < files.size(); ++i) {
    burst.ExportPDF(i, files[i]);
    if (!options.Quiet) {
      std::printf("%s\n", files[i].c_str());
      std::fflush(stdout);
    }
  }
  return kExitOk;
}

}  // namespace korvel::cli
