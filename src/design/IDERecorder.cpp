/*
 * Stands in for the IDE by recording what a package does: each registration call appends one line
 * to Log and one structured entry to its own list. Questions are answered from public fields that
 * the caller fills in beforehand. Stored factories run only when CreateComponentEditor or
 * CreatePropertyEditor asks for them, and the search starts at the newest entry.
 */
#include "design/IDERecorder.h"

#include "design/PackageResources.h"
#include "rtl/AsciiCase.h"

namespace korvel {

std::unique_ptr<TComponentEditor> TIDERecorder::CreateComponentEditor(const std::string& ComponentClass,
                                                                      TComponent* AComponent) {
  // The latest registration for a class wins, as in the IDE.
  for (auto it = ComponentEditors.rbegin(); it != ComponentEditors.rend(); ++it)
    if (it->ComponentClass == ComponentClass) return it->Factory(AComponent, *this);
  return nullptr;
}

std::unique_ptr<TPropertyEditor> TIDERecorder::CreatePropertyEditor(const std::string& ComponentClass,
                                                                    const std::string& PropertyName) {
  // The component class must match exactly while the property name is compared ignoring ASCII
  // case; PropertyType plays no part in the lookup.
  for (auto it = PropertyEditors.rbegin(); it != PropertyEditors.rend(); ++it)
    if (it->ComponentClass == ComponentClass && SameTextAscii(it->PropertyName, PropertyName))
      return it->Factory(*this);
  return nullptr;
}

void TIDERecorder::AddSplashEntry(const std::string& Caption, const TBitmap& Logo, const std::string& Status) {
  Log.push_back("splash " + Caption);
  Splash.push_back({Caption, Status, Logo});
}

void TIDERecorder::RegisterComponents(const std::string& Page, const std::vector<std::string>& ClassNames) {
  std::string line = "components " + Page;
  for (const std::string& name : ClassNames) {
    line += " " + name;
    TPaletteEntry entry{Page, name, TBitmap()};
    // The image is looked up by the upper-cased class name; without such a resource, Image stays
    // an empty bitmap.
    if (HasPackageResource(UpperAscii(name))) entry.Image = LoadPackageBitmap(UpperAscii(name));
    Palette.push_back(std::move(entry));
  }
  // Written once after the loop, so each call yields one line, even "components PAGE" for an empty
  // list.
  Log.push_back(line);
}

void TIDERecorder::RegisterComponentEditor(const std::string& ComponentClass, TComponentEditorFactory Factory) {
  Log.push_back("editor " + ComponentClass);
  ComponentEditors.push_back({ComponentClass, std::move(Factory)});
}

void TIDERecorder::RegisterPropertyEditor(const std::string& PropertyType, const std::string& ComponentClass,
                                          const std::string& PropertyName, TPropertyEditorFactory Factory) {
  Log.push_back("property " + PropertyType + " " + ComponentClass + "." + PropertyName);
  PropertyEditors.push_back({PropertyType, ComponentClass, PropertyName, std::move(Factory)});
}

std::optional<std::string> TIDERecorder::EnvironmentOption(const std::string& Name) {
  const auto it = Options.find(Name);
  // A name mapped to nullopt and a name that is absent both return nullopt.
  return it == Options.end() ? std::nullopt : it->second;
}

bool TIDERecorder::ExecuteOpenFileDialog(const TOpenFileDialogOptions& Options, std::string& FileName) {
  // The dialog is recorded even when no FileDialog is set; in that case it counts as cancelled and
  // FileName is left untouched.
  Dialogs.push_back(Options);
  return FileDialog ? FileDialog(Options, FileName) : false;
}

}  // namespace korvel
