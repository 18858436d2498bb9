#pragma once

// korvel render --burst FIELD -o 'DIR/{FIELD}.pdf': one PDF per distinct value of a
// field of the report's master data.

#include <cstdint>
#include <string>

#include "DataBinding.h"

namespace korvel::cli {

// The placeholders of an output pattern: "{FIELD}", or the field's name as given in
// braces ("{number}" for --burst number).
// True when Pattern holds one of them.
bool BurstPatternHasPlaceholder(const std::string& Pattern, const std::string& Field);
// Pattern with every placeholder replaced by Name.
std::string ExpandBurstPattern(const std::string& Pattern, const std::string& Field, const std::string& Name);

// The share of a burst one run writes: the parts whose value TReportBurst::ShardOf
// puts in shard Index of Count.
struct TBurstShard {
  uint32_t Index = 0;
  uint32_t Count = 1;
};

// The shard of --shard K/N or --shard-from-env VAR/N (K read from the environment
// variable VAR), the whole burst (0 of 1) without either. K counts from 0 and is below
// N; N is 1 to 1000000. Throws UsageError naming the option for a malformed value, a
// shard out of range, and an environment variable that is not set or holds no such
// number.
TBurstShard ParseBurstShard(const TReportRunOptions& options);

// Renders options.Reports (exactly one report) once per value of options.Burst into the
// files the pattern options.Output names, and prints each file written unless
// options.Quiet. With a shard (ParseBurstShard) only that shard's files are written;
// every file keeps the name it has in the whole burst. Throws UsageError for a wrong command line (standard output, several
// reports, a pattern without a placeholder or with one in its folder part) and
// Exception when the output folder does not exist, a file would replace one of the
// run's inputs, or the report, data or a file fails.
int RenderBurst(const TReportRunOptions& options);

}  // namespace korvel::cli
