#pragma once

// An in-process IDE: records every registration in order and answers the package's
// questions from its public fields. Used where no real IDE hosts the package (tests,
// tools that list what the package registers).

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "design/IDEServices.h"
#include "rtl/TBitmap.h"

namespace korvel {

class TIDERecorder : public IIDEServices {
 public:
  struct TSplashEntry {
    std::string Caption;
    std::string Status;
    TBitmap Logo;
  };
  struct TPaletteEntry {
    std::string Page;
    std::string ClassName;
    TBitmap Image;  // the package's image for the class; empty when it has none
  };
  struct TEditorEntry {
    std::string ComponentClass;
    TComponentEditorFactory Factory;
  };
  struct TPropertyEntry {
    std::string PropertyType;
    std::string ComponentClass;
    std::string PropertyName;
    TPropertyEditorFactory Factory;
  };

  // Every registration call in order, one line each: "splash CAPTION", "components
  // PAGE CLASS...", "editor CLASS", "property TYPE CLASS.PROPERTY".
  std::vector<std::string> Log;
  std::vector<TSplashEntry> Splash;
  std::vector<TPaletteEntry> Palette;
  std::vector<TEditorEntry> ComponentEditors;
  std::vector<TPropertyEntry> PropertyEditors;

  // Answers.
  TComponent* Root = nullptr;
  std::string ProjectFileName;
  std::map<std::string, std::optional<std::string>> Options;  // absent: missing
  std::function<std::string(const std::string&)> Macros;      // none: text unchanged
  std::function<bool(const TOpenFileDialogOptions&, std::string&)> FileDialog;  // none: cancelled

  // What the package showed.
  std::vector<TOpenFileDialogOptions> Dialogs;
  std::vector<std::string> MessageBoxes;

  // The editor registered for a component class, created for AComponent; nullptr when
  // none is registered.
  std::unique_ptr<TComponentEditor> CreateComponentEditor(const std::string& ComponentClass, TComponent* AComponent);
  // The property editor registered for ComponentClass.PropertyName, or nullptr.
  std::unique_ptr<TPropertyEditor> CreatePropertyEditor(const std::string& ComponentClass,
                                                        const std::string& PropertyName);

  void AddSplashEntry(const std::string& Caption, const TBitmap& Logo, const std::string& Status) override;
  void RegisterComponents(const std::string& Page, const std::vector<std::string>& ClassNames) override;
  void RegisterComponentEditor(const std::string& ComponentClass, TComponentEditorFactory Factory) override;
  void RegisterPropertyEditor(const std::string& PropertyType, const std::string& ComponentClass,
                              const std::string& PropertyName, TPropertyEditorFactory Factory) override;
  TComponent* DesignerRoot() override { return Root; }
  std::string ActiveProjectFileName() override { return ProjectFileName; }
  std::optional<std::string> EnvironmentOption(const std::string& Name) override;
  std::string ExpandMacros(const std::string& Text) override { return Macros ? Macros(Text) : Text; }
  bool ExecuteOpenFileDialog(const TOpenFileDialogOptions& Options, std::string& FileName) override;
  void ShowMessageBox(const std::string& Text) override { MessageBoxes.push_back(Text); }
};

}  // namespace korvel
