#pragma once

// korvel render --burst FIELD -o 'DIR/{FIELD}.pdf': one PDF per distinct value of a
// field of the report's master data.

#include <string>

#include "DataBinding.h"

namespace korvel::cli {

// The placeholders of an output pattern: "{FIELD}", or the field's name as given in
// braces ("{number}" for --burst number).
// True when Pattern holds one of them.
bool BurstPatternHasPlaceholder(const std::string& Pattern, const std::string& Field);
// Pattern with every placeholder replaced by Name.
std::string ExpandBurstPattern(const std::string& Pattern, const std::string& Field, const std::string& Name);

// Renders options.Reports (exactly one report) once per value of options.Burst into the
// files the pattern options.Output names, and prints each file written unless
// options.Quiet. Throws UsageError for a wrong command line (standard output, several
// reports, a pattern without a placeholder or with one in its folder part) and
// Exception when the output folder does not exist, a file would replace one of the
// run's inputs, or the report, data or a file fails.
int RenderBurst(const TReportRunOptions& options);

}  // namespace korvel::cli
