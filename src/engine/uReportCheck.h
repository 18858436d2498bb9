#pragma once

// Checks what a report's texts, data fields, group conditions and data-table columns
// read, without running it: expressions the evaluator reads only in part or not at all
// (with the character at fault), unknown functions and calls with the wrong number of
// arguments, names that are no field of the bound data and no variable, aggregates
// whose field two data sources walked together both have, subreport files that are
// missing, and group headers and footers placed where the band walk never prints them.
// Subreports are followed, each file once.

#include <map>
#include <string>
#include <vector>

#include "report/uReportDef.h"
#include "rtl/Export.h"

namespace korvel {

struct TReportCheckData {
  // The bound data sources by exact name ("" is the default data source) with their
  // field names. Empty when no data is bound: names are then not resolved.
  std::map<std::string, std::vector<std::string>> Fields;
  // Names of the report variables that will be set (exact).
  std::vector<std::string> Variables;
};

struct TReportCheckWarning {
  std::string File;     // the report or subreport file at fault
  std::string Where;    // "band 2 (MasterData), element 3 \"Total\""
  std::string Message;  // what is read wrong and what the report then shows
};

KORVEL_EXPORT std::vector<TReportCheckWarning> CheckReportReferences(const TReportPage& APage,
                                                                     const std::string& AReportFile,
                                                                     const TReportCheckData& AData);

}  // namespace korvel
