/*
 * Turns the designer's argument list into TDesignerArgs in one pass and raises Exception at the
 * first malformed argument. kDesignerUsage is the help text for the same options.
 */
#include "designer/DesignCommandLine.h"

#include "rtl/Exception.h"

namespace korvel::designer {

const char* const kDesignerUsage =
    "Usage: draftsmith [REPORT.json] [/ds:DATASOURCES.json] [/preview] [--data NAME=SOURCE]...\n"
    "\n"
    "The Korvel report designer. Opens REPORT.json (or a new report) for editing.\n"
    "  /ds:FILE             the data sources and fields to offer (datasources.json, as korvel\n"
    "                       design writes it): a JSON array of {\"name\", \"fields\"}\n"
    "  /preview             open the report on its preview\n"
    "  --data NAME=SOURCE   data for the preview and the field list (repeatable); SOURCE is\n"
    "                       FILE.csv, FILE.json or sqlite:DBFILE:SQL as for korvel render; an\n"
    "                       empty NAME is the report's default data source\n"
    "  -h, --help           this text\n";

TDesignerArgs ParseDesignerArgs(const std::vector<std::string>& Args) {
  TDesignerArgs a;
  bool optionsEnded = false;
  for (size_t i = 0; i < Args.size(); ++i) {
    const std::string& arg = Args[i];
    // Options are recognised only before "--". After it every argument, even "/preview" or "-x",
    // is taken as the report file.
    if (!optionsEnded && (arg == "--help" || arg == "-h" || arg == "/?")) {
      a.Help = true;
    } else if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (arg == "/preview" || arg == "/PREVIEW")) {
      a.Preview = true;
    } else if (!optionsEnded && (arg.rfind("/ds:", 0) == 0 || arg.rfind("/DS:", 0) == 0)) {
      a.DataSourcesJson = arg.substr(4);
      if (a.DataSourcesJson.empty()) throw Exception("/ds: needs the file of the data sources");
    } else if (!optionsEnded && (arg == "--data" || arg.rfind("--data=", 0) == 0)) {
      std::string value;
      if (arg == "--data") {
        // The separate form takes the next argument as its value and skips it; "--data=" keeps
        // what follows its seven characters.
        if (i + 1 >= Args.size()) throw Exception("--data needs NAME=SOURCE");
        value = Args[++i];
      } else {
        value = arg.substr(7);
      }
      const size_t eq = value.find('=');
      // The name may be empty (the default source) but the source may not: "=x.csv" is accepted
      // and "items=" is refused.
      if (eq == std::string::npos || eq + 1 == value.size())
        throw Exception("--data expects NAME=SOURCE, got \"" + value + "\"");
      a.Data.emplace_back(value.substr(0, eq), value.substr(eq + 1));
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      throw Exception("unknown option \"" + arg + "\"");
    } else {
      if (arg.empty()) throw Exception("empty report file name");
      if (!a.Report.empty()) throw Exception("one report file at a time (\"" + a.Report + "\", \"" + arg + "\")");
      a.Report = arg;
    }
  }
  return a;
}

}  // namespace korvel::designer
