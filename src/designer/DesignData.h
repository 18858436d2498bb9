#pragma once

// The data a designed report is drawn and previewed with: data sources described by
// a datasources.json file (names and field names only) and data sources opened from
// --data NAME=SOURCE, as `korvel render` reads them. A described source without data
// previews over a few sample rows made from its field names. Also the checks of the
// problems panel and the expression editor.

#include <memory>
#include <string>
#include <vector>

#include "data/uDataSourceFactory.h"
#include "data/uMemDataSet.h"
#include "expr/uExprCheck.h"
#include "report/uReportDef.h"

namespace korvel {
class TReportEngine;
}

namespace korvel::designer {

struct TDesignSource {
  std::string Name;  // "" is the report's default data source
  std::vector<std::string> Fields;
};

// Reads a datasources.json file (a JSON array of {"name", "fields"}; a byte-order mark
// is allowed). Raises Exception naming the file for text that is not such a list.
std::vector<TDesignSource> ReadDataSourcesJson(const std::string& FileName);

class TDesignData {
 public:
  TDesignData();
  ~TDesignData();
  TDesignData(const TDesignData&) = delete;
  TDesignData& operator=(const TDesignData&) = delete;

  // Sources described by name and fields (a source of the same name is replaced).
  void Describe(const std::vector<TDesignSource>& Sources);
  // Opens NAME=SOURCE as `korvel render --data` does; errors name the source.
  void AddData(const std::string& Name, const std::string& Source);

  // Every source with its fields: the opened ones first, then the described ones.
  const std::vector<TDesignSource>& Sources() const { return FSources; }
  bool HasRealData() const { return FList.Count() > 0; }

  // Binds the opened data, and sample rows for every described source without data,
  // to an engine for a preview.
  void Bind(TReportEngine& Engine);

 private:
  void AddSource(TDesignSource Source);

  std::vector<TDesignSource> FSources;
  TDataSourceList FList;
  std::vector<std::unique_ptr<TMemDataSet>> FSamples;
};

// One entry of the problems panel: where in the report (band and element numbers,
// 1-based, 0 when the problem is not on one) and the warning text.
struct TDesignProblem {
  int Band = 0;
  int Element = 0;
  std::string ElementName;  // when the warning names the element instead
  std::string Text;
};

// The warnings `korvel check` gives for the report as it is now: keys and values the
// loader passes over, fonts that fall back, missing pictures, expressions that do not
// read and names no bound field or variable has (resolved only when Data has sources).
std::vector<TDesignProblem> CheckDesign(const TReportPage& Page, const std::string& ReportFile,
                                        const TDesignData& Data);

// The problems of one expression or text template as "character N: message" lines.
std::vector<std::string> DescribeExpressionIssues(const std::string& Text, bool Template);

// The built-in functions with the number of arguments they read, for the expression
// editor: "ROUND(a, b)", "CONCAT(a, ...)", "SUM(field)".
std::vector<std::string> FunctionSignatures();

// The value of a template text on sample data: every field reads as its own name in
// angle brackets ("<amount>"), aggregates as 0, variables as set on no engine.
std::string SampleValue(const std::string& Text);

}  // namespace korvel::designer
