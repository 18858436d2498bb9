#pragma once

// The design-time package: what it registers with the IDE, the report engine's
// component editor ("Design Report..." starts the external designer on the engine's
// report file with a description of the form's data sets), the property editor that
// lists the form's engines, and the search for the designer program.

#include <string>
#include <vector>

#include "design/IDEServices.h"
#include "rtl/Export.h"

namespace korvel {

// Palette page of the package's components.
inline constexpr const char* kPalettePage = "Korvel";
// Registry key (under HKEY_CURRENT_USER) and value that remember the designer, and
// the environment variable that names it.
inline constexpr const char* kDesignerRegistryKey = "Software\\Korvel";
inline constexpr const char* kDesignerRegistryValue = "DesignerPath";
inline constexpr const char* kDesignerEnvironmentVariable = "KORVEL_DESIGNER";

// Registers the package, in this order: the splash-screen entry "Korvel Components"
// with the logo, the component editor of TReportEngine, the components TPDFDrawing,
// TReportEngine and TRptDataSet on the palette page (one call each), and the property
// editor of TRptDataSet.ReportEngine.
void Register(IIDEServices& IDE);
// The registration procedures of the modules PDFDrawing and uReportEngine: each puts
// its component on the palette page as well.
void RegisterPDFDrawingModule(IIDEServices& IDE);
void RegisterReportEngineModule(IIDEServices& IDE);
// What the IDE does when it loads the package: it calls the registration procedure of
// every module that has one, in the package's module order (PDFDrawing, uReportEngine,
// PDFDrawingRegister), so TPDFDrawing and TReportEngine are registered twice.
void LoadPackage(IIDEServices& IDE);

// The component editor of TReportEngine: one verb, "Design Report...".
class TReportEngineEditor : public TComponentEditor {
 public:
  using TComponentEditor::TComponentEditor;
  static constexpr const char* kVerb = "Design Report...";

  int GetVerbCount() const override { return 1; }
  std::string GetVerb(int Index) const override;
  // Verb 0: finds the designer (FindDraftsmithExe) or tells the user how to set it,
  // writes "datasources.json" beside it for the owner's data-set links of this engine,
  // and starts it with the report file and /ds: in its folder. Errors writing the
  // file or starting the program propagate, and then nothing is started.
  void ExecuteVerb(int Index) override;
};

// The property editor of TRptDataSet.ReportEngine: offers the names of the report
// engines owned by the form being designed, in their order.
class TReportEngineProperty : public TPropertyEditor {
 public:
  using TPropertyEditor::TPropertyEditor;
  void GetValues(const TGetStrProc& Proc) override;
};

// The lines of the message shown when no designer is found, joined by CR LF.
std::string DesignerNotFoundText();

// The designer remembered in the registry (the value's text, "" when the key or value
// is missing or cannot be read).
KORVEL_EXPORT std::string DraftsmithFromRegistry();
// The designer named by KORVEL_DESIGNER ("" when unset).
KORVEL_EXPORT std::string DraftsmithFromEnvironment();
// The places searched for the designer before the file dialog, in order: the
// registry, the environment, the package's folder and its parent, the active
// project's four places, and the entries of the IDE's library and browsing paths.
// IDE may be null (no IDE services): its places are left out.
std::vector<std::string> DraftsmithCandidates(IIDEServices* IDE, const std::string& PackageFile);
// The designer's full path: the first candidate that is an existing file, else the
// file the user picks in the IDE's file dialog (remembered in the registry), else "".
std::string FindDraftsmithExe(IIDEServices* IDE, const std::string& PackageFile);
// The same for this package's own file.
std::string FindDraftsmithExe(IIDEServices* IDE);

}  // namespace korvel
