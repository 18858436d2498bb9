#pragma once

// The designer's command line:
//   draftsmith [REPORT.json] [/ds:DATASOURCES.json] [/preview] [--data NAME=SOURCE]... [--help]
// as `korvel design` starts it (the report file, then /ds: naming the data-source
// description, or /preview), and --data binding data as `korvel render` does.

#include <string>
#include <utility>
#include <vector>

namespace korvel::designer {

struct TDesignerArgs {
  std::string Report;
  std::string DataSourcesJson;
  bool Preview = false;
  bool Help = false;
  std::vector<std::pair<std::string, std::string>> Data;  // NAME, SOURCE
};

// Raises Exception with a one-line message for an unknown option, a second report
// file, an option without its value or a --data without "=".
TDesignerArgs ParseDesignerArgs(const std::vector<std::string>& Args);

extern const char* const kDesignerUsage;

}  // namespace korvel::designer
