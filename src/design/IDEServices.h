#pragma once

// What the IDE offers a design-time package: registration of components, component
// editors, property editors and a splash-screen entry, the form being designed, the
// active project, environment options and macro expansion, a file dialog and message
// boxes. The package reaches the IDE only through this interface; TIDERecorder
// (IDERecorder.h) is an in-process implementation that records the registrations and
// answers from fields set by its user.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvel {

class TBitmap;
class TComponent;
class IIDEServices;

// A component editor: the verbs of a component's context menu in the form designer.
class TComponentEditor {
 public:
  TComponentEditor(TComponent* AComponent, IIDEServices& AIDE) : FComponent(AComponent), FIDE(AIDE) {}
  virtual ~TComponentEditor() = default;
  TComponentEditor(const TComponentEditor&) = delete;
  TComponentEditor& operator=(const TComponentEditor&) = delete;

  virtual int GetVerbCount() const { return 0; }
  virtual std::string GetVerb(int /*Index*/) const { return {}; }
  virtual void ExecuteVerb(int /*Index*/) {}

  TComponent* Component() const { return FComponent; }
  IIDEServices& IDE() const { return FIDE; }

 private:
  TComponent* FComponent;
  IIDEServices& FIDE;
};

// A property editor of the object inspector; GetValues lists the values offered in
// the property's drop-down list.
class TPropertyEditor {
 public:
  explicit TPropertyEditor(IIDEServices& AIDE) : FIDE(AIDE) {}
  virtual ~TPropertyEditor() = default;
  TPropertyEditor(const TPropertyEditor&) = delete;
  TPropertyEditor& operator=(const TPropertyEditor&) = delete;

  using TGetStrProc = std::function<void(const std::string& Value)>;
  virtual void GetValues(const TGetStrProc& /*Proc*/) {}

  IIDEServices& IDE() const { return FIDE; }

 private:
  IIDEServices& FIDE;
};

using TComponentEditorFactory = std::function<std::unique_ptr<TComponentEditor>(TComponent*, IIDEServices&)>;
using TPropertyEditorFactory = std::function<std::unique_ptr<TPropertyEditor>(IIDEServices&)>;

// The open-file dialog's settings.
struct TOpenFileDialogOptions {
  std::string Title;
  std::string Filter;    // "Description|Pattern", as the IDE's dialogs take it
  std::string FileName;  // proposed file name
  bool PathMustExist = false;
  bool FileMustExist = false;
};

class IIDEServices {
 public:
  virtual ~IIDEServices() = default;

  // ---- Registration (while the package loads) ----
  // An entry on the IDE's splash screen; the IDE copies the bitmap.
  virtual void AddSplashEntry(const std::string& Caption, const TBitmap& Logo, const std::string& Status) = 0;
  // Components on a palette page; the IDE finds each one's palette image among the
  // package's resources under the class name in upper case.
  virtual void RegisterComponents(const std::string& Page, const std::vector<std::string>& ClassNames) = 0;
  virtual void RegisterComponentEditor(const std::string& ComponentClass, TComponentEditorFactory Factory) = 0;
  virtual void RegisterPropertyEditor(const std::string& PropertyType, const std::string& ComponentClass,
                                      const std::string& PropertyName, TPropertyEditorFactory Factory) = 0;

  // ---- The IDE's state ----
  // The root component (form or data module) of the form designer, or nullptr.
  virtual TComponent* DesignerRoot() = 0;
  // The file name of the active project, "" when there is none.
  virtual std::string ActiveProjectFileName() = 0;
  // An environment option (such as "LibraryPath") as text; nullopt when the option is
  // missing or null. May raise.
  virtual std::optional<std::string> EnvironmentOption(const std::string& Name) = 0;
  // Expands the IDE's macros ($(BDS), environment variables) in a path; "" when it
  // cannot.
  virtual std::string ExpandMacros(const std::string& Text) = 0;

  // ---- User interface ----
  // True with the chosen file when the user confirms the dialog.
  virtual bool ExecuteOpenFileDialog(const TOpenFileDialogOptions& Options, std::string& FileName) = 0;
  virtual void ShowMessageBox(const std::string& Text) = 0;
};

}  // namespace korvel
