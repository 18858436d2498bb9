// draftsmith: the Korvel report designer.
//   draftsmith [REPORT.json] [/ds:DATASOURCES.json] [/preview] [--data NAME=SOURCE]... [--help]

#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>
#include <QMessageBox>

#include "designer/DesignCommandLine.h"
#include "designer/UiMainWindow.h"
#include "rtl/Exception.h"

// Parses the arguments after the program name before any Qt object exists, so a bad command line
// (exit 2) or --help (exit 0) never opens a window. It then binds each --data source and the
// optional data-source description file into TDesignData, collecting failures rather than stopping
// on them. The designer window opens over that data, shows each collected error, and opens the
// report if one was named. With /preview and a successful open, it switches to tab index 1.
int main(int argc, char** argv) {
  using namespace korvel::designer;
  std::vector<std::string> args(argv + 1, argv + argc);
  TDesignerArgs options;
  try {
    options = ParseDesignerArgs(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "draftsmith: %s\n\n%s", e.what(), kDesignerUsage);
    return 2;
  }
  if (options.Help) {
    std::fputs(kDesignerUsage, stdout);
    return 0;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("Draftsmith");
  QApplication::setOrganizationName("Korvel");

  TDesignData data;
  std::vector<std::string> errors;
  for (const auto& [name, source] : options.Data) {
    try {
      data.AddData(name, source);
    } catch (const std::exception& e) {
      errors.push_back(e.what());
    }
  }
  if (!options.DataSourcesJson.empty()) {
    try {
      data.Describe(ReadDataSourcesJson(options.DataSourcesJson));
    } catch (const std::exception& e) {
      errors.push_back(e.what());
    }
  }
  TDesignerWindow window(data);
  window.show();
  for (const std::string& e : errors) window.ShowError(e);
  if (!options.Report.empty() && window.OpenFile(options.Report) && options.Preview) {
    window.Tabs().setCurrentIndex(1);
  }
  return app.exec();
}
