#pragma once

// Keys of the report file that the model does not read, carried through load and save
// so that a file written by another tool (an editor's "$schema", a tool's own notes)
// keeps them when a program here saves it again.

#include <span>
#include <string_view>

#include "report/uReportDef.h"
#include "report/uReportDefJson.h"

namespace korvel {

using TKeyList = std::span<const std::string_view>;

// The keys the model reads, per JSON object of the file (the reader's keys, including
// the older ones it still understands).
extern const TKeyList kDocumentKeys;
extern const TKeyList kOlderDocumentKeys;  // version "1.0"
extern const TKeyList kPageKeys;
extern const TKeyList kPdfKeys;
extern const TKeyList kBandKeys;
extern const TKeyList kElementKeys;

// The keys of `source` that are not in `known`, in their order: those before the first
// known key go to Leading, the others to Trailing.
TExtraKeys CollectExtraKeys(const TJSONValue& source, TKeyList known);

// Adds the kept keys to `target` as written by the model's writer: Leading in front of
// its keys, Trailing after them. A key the writer wrote itself is never added again.
void ApplyExtraKeys(const TExtraKeys& extra, TJSONValue& target);

}  // namespace korvel
