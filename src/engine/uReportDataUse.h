#pragma once

// Which data sources a report reads, found without running it: for warnings about data
// that is bound but never read, or read but never bound.

#include <string>
#include <vector>

#include "report/uReportDef.h"
#include "rtl/Export.h"

namespace korvel {

// One place where a report reads a data source.
struct TDataSourceUse {
  std::string Name;   // exact name; "" is the engine's DataSource
  std::string Where;  // e.g. "band 2 (DetailData)", "element \"Total\" of band 4 (Summary)"
  std::string File;   // the report or subreport file ("" for a page given without one)
};

// The data sources a report reads, in the order met:
//   - data bands (MasterData, DetailData, SubdetailData) by their dataSource; an empty
//     name there reads the engine's DataSource;
//   - data-bound tables (a Table whose dataField names a data source);
//   - "Source.Field" names in element texts and data fields, table cells and group
//     conditions, as the expression language reads them;
//   - the same in every subreport, its file found as the engine finds it (beside
//     AReportFile when relative); a missing or unreadable subreport is skipped.
KORVEL_EXPORT std::vector<TDataSourceUse> ReportDataSourceUses(const TReportPage& APage,
                                                               const std::string& AReportFile);

}  // namespace korvel
