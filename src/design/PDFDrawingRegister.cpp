/*
 * Implements the package's registration with the IDE, the report engine's design verb, the
 * property editor that lists engines, and the search for the external designer program.
 * ExecuteVerb calls FindDraftsmithExe, which tests the list built by DraftsmithCandidates in order
 * and falls back to the IDE's file dialog. The dialog's pick is stored under the same registry
 * value that DraftsmithFromRegistry reads first on the next search. Candidates come from the
 * registry, the environment variable, the package file's folder, the active project and the IDE's
 * library paths, each joined with the designer's file name by Join. The verb then writes the
 * data-source description beside the found program and starts the program in that folder.
 */
#include "design/PDFDrawingRegister.h"

#include <exception>
#include <filesystem>

#include "design/PackageResources.h"
#include "engine/uReportEngine.h"
#include "platform/ProcessInfo.h"
#include "platform/Registry.h"
#include "platform/ShellStart.h"
#include "rtl/Paths.h"

namespace korvel {

namespace {

// Taken from TReportEngine's constants rather than spelled out here, so the names searched for
// follow the engine's own.
constexpr const char* kExeName = TReportEngine::kDesignerExeName;
constexpr const char* kDesignerFolder = TReportEngine::kDesignerSubfolder;

// Folder and name joined with one delimiter between them.
std::string Join(const std::string& Folder, const std::string& Name) {
  // An empty folder gives the bare name rather than "/Name". Only '/' counts as a trailing
  // delimiter: both "C:/x/" and "C:/x" joined with "a.exe" give "C:/x/a.exe".
  if (Folder.empty()) return Name;
  return Folder.back() == '/' ? Folder + Name : Folder + "/" + Name;
}

std::string InDesignerFolder(const std::string& Folder) {
  // Two Joins give Folder, then the designer subfolder, then the exe name, each with exactly one
  // '/' between them.
  return Join(Join(Folder, kDesignerFolder), kExeName);
}

// The parent of a folder given with or without a trailing delimiter.
std::string ParentFolder(std::string Folder) {
  while (Folder.size() > 1 && Folder.back() == '/') Folder.pop_back();
  // Trailing delimiters are stripped first, so ExtractFilePath drops the last folder name instead
  // of returning the folder itself. The loop keeps at least one character, so a lone "/" is not
  // emptied.
  return ExtractFilePath(Folder);
}

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  // For " C:/lib ", b is 1 and the last kept index is 6, so the length is 6 and the result is
  // "C:/lib". An all-blank entry gives "", which the caller skips.
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

std::string AbsoluteFile(const std::string& File) {
  std::error_code ec;
  // The error_code overload makes a failed conversion return the input unchanged instead of
  // throwing. lexically_normal folds "." and ".." parts without touching the disk.
  const std::filesystem::path p = std::filesystem::absolute(File, ec);
  return ec ? File : p.lexically_normal().string();
}

// The IDE's library and browsing paths joined by ";", options that are missing, null,
// empty or raise left out.
std::string LibraryPaths(IIDEServices& IDE) {
  // The options are read in this order, so the plain paths come before the platform-specific ones
  // in the joined text and therefore in the candidate order.
  static const char* const kOptions[] = {"LibraryPath",        "BrowsingPath",       "LibraryPath_Win32",
                                         "LibraryPath_Win64",  "BrowsingPath_Win32", "BrowsingPath_Win64"};
  std::string joined;
  for (const char* name : kOptions) {
    std::optional<std::string> value;
    try {
      value = IDE.EnvironmentOption(name);
    } catch (const std::exception&) {
      continue;  // an option the IDE cannot read is skipped
    }
    // Both nullopt and empty text are skipped, so a blank option adds no empty segment between the
    // separators.
    if (!value || value->empty()) continue;
    if (!joined.empty()) joined += ";";
    joined += *value;
  }
  return joined;
}

}  // namespace

// ---- Registration ----

void Register(IIDEServices& IDE) {
  {
    // LoadPackageBitmap raises when the resource is missing, and then nothing at all is
    // registered. The local bitmap may go out of scope at the brace because the IDE copies it.
    const TBitmap logo = LoadPackageBitmap("PDFLOGO");
    IDE.AddSplashEntry("Korvel Components", logo, "Korvel");
  }
  // The factory captures nothing; each call builds a new editor bound to the component and the
  // services it is given.
  IDE.RegisterComponentEditor("TReportEngine", [](TComponent* c, IIDEServices& ide) {
    return std::make_unique<TReportEngineEditor>(c, ide);
  });
  IDE.RegisterComponents(kPalettePage, {"TPDFDrawing"});
  IDE.RegisterComponents(kPalettePage, {"TReportEngine"});
  IDE.RegisterComponents(kPalettePage, {"TRptDataSet"});
  // Applies to the property of type TComponent named ReportEngine on TRptDataSet only.
  IDE.RegisterPropertyEditor("TComponent", "TRptDataSet", "ReportEngine",
                             [](IIDEServices& ide) { return std::make_unique<TReportEngineProperty>(ide); });
}

void RegisterPDFDrawingModule(IIDEServices& IDE) { IDE.RegisterComponents(kPalettePage, {"TPDFDrawing"}); }

void RegisterReportEngineModule(IIDEServices& IDE) { IDE.RegisterComponents(kPalettePage, {"TReportEngine"}); }

void LoadPackage(IIDEServices& IDE) {
  RegisterPDFDrawingModule(IDE);
  RegisterReportEngineModule(IDE);
  // Register runs last, so the splash entry and both editors are added after the two module
  // registrations.
  Register(IDE);
}

// ---- Property editor ----

void TReportEngineProperty::GetValues(const TGetStrProc& Proc) {
  TComponent* root = IDE().DesignerRoot();
  // Without a designer root, Proc is never called. Only components whose dynamic type is
  // TReportEngine or derived from it pass the cast, and their names reach Proc in ComponentList
  // order.
  if (!root) return;
  for (TComponent* c : root->ComponentList())
    if (dynamic_cast<TReportEngine*>(c)) Proc(c->Name());
}

// ---- The designer search ----

std::string DraftsmithFromRegistry() {
  try {
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    // A missing key or value returns "" before ReadString is called; the key is opened read-only.
    if (!reg.OpenKeyReadOnly(kDesignerRegistryKey) || !reg.ValueExists(kDesignerRegistryValue)) return {};
    return reg.ReadString(kDesignerRegistryValue);
  } catch (const std::exception&) {
    return {};  // an unreadable registry file remembers nothing
  }
}

std::string DraftsmithFromEnvironment() { return GetEnvironmentVariable(kDesignerEnvironmentVariable); }

std::vector<std::string> DraftsmithCandidates(IIDEServices* IDE, const std::string& PackageFile) {
  std::vector<std::string> candidates;
  auto add = [&](const std::string& path) {
    // Empty results are dropped but duplicates are kept; FindDraftsmithExe simply tests each one
    // in turn.
    if (!path.empty()) candidates.push_back(path);
  };
  add(DraftsmithFromRegistry());
  add(DraftsmithFromEnvironment());
  const std::string packageFolder = ExtractFilePath(PackageFile);
  if (!packageFolder.empty()) {
    add(Join(packageFolder, kExeName));
    add(Join(ParentFolder(packageFolder), kExeName));
  }
  // With no IDE services, the search ends after the registry, the environment and the package's
  // two places.
  if (!IDE) return candidates;

  const std::string project = ExtractFilePath(IDE->ActiveProjectFileName());
  if (!project.empty()) {
    // The four places are tried in this order: the project folder, its designer subfolder, the
    // parent's designer subfolder, then the parent.
    const std::string parent = ParentFolder(project);
    add(Join(project, kExeName));
    add(InDesignerFolder(project));
    add(InDesignerFolder(parent));
    add(Join(parent, kExeName));
  }

  const std::string paths = LibraryPaths(*IDE);
  size_t start = 0;
  // Looping while start <= size also reads the segment after the last ';'. For "A;;B" the segments
  // are "A", "" (skipped) and "B". An empty paths string yields one empty segment and then stops.
  while (start <= paths.size()) {
    size_t end = paths.find(';', start);
    if (end == std::string::npos) end = paths.size();
    const std::string entry = Trim(paths.substr(start, end - start));
    start = end + 1;
    if (entry.empty()) continue;
    std::string folder = IDE->ExpandMacros(entry);
    // When the expansion fails it returns "", so the entry is tried as written.
    if (folder.empty()) folder = entry;
    add(Join(folder, kExeName));
    add(InDesignerFolder(folder));
  }
  return candidates;
}

std::string FindDraftsmithExe(IIDEServices* IDE, const std::string& PackageFile) {
  for (const std::string& candidate : DraftsmithCandidates(IDE, PackageFile))
    if (FileExists(candidate)) return candidate;
  // The dialog needs IDE services, so without them the search ends with "".
  if (!IDE) return {};

  TOpenFileDialogOptions options;
  options.Title = "Draftsmith.exe konumunu secin";
  options.Filter = "Draftsmith.exe|Draftsmith.exe";
  options.FileName = kExeName;
  options.PathMustExist = true;
  // Both flags ask the dialog to refuse a missing file, and FileExists checks the pick again
  // afterwards.
  options.FileMustExist = true;
  std::string chosen;
  // A cancelled dialog or a name that is not an existing file gives "", and nothing is written to
  // the registry.
  if (!IDE->ExecuteOpenFileDialog(options, chosen) || !FileExists(chosen)) return {};
  // The path is made absolute before it is stored, so a later DraftsmithFromRegistry gets a path
  // that does not depend on the current directory.
  chosen = AbsoluteFile(chosen);
  try {
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    // OpenKey with true creates the key when it is missing. If the key cannot be opened, nothing
    // is stored and no message is shown.
    if (reg.OpenKey(kDesignerRegistryKey, true)) reg.WriteString(kDesignerRegistryValue, chosen);
  } catch (const std::exception& e) {
    // The designer is still used this time; the user learns why it is asked again.
    IDE->ShowMessageBox(std::string("Draftsmith.exe konumu kaydedilemedi: ") + e.what());
  }
  return chosen;
}

std::string FindDraftsmithExe(IIDEServices* IDE) {
  // Passes the address of a function defined in this file, so ModuleFileName is asked about the
  // module that holds this code.
  return FindDraftsmithExe(IDE, ModuleFileName(reinterpret_cast<const void*>(&DraftsmithFromRegistry)));
}

// ---- Component editor ----

std::string DesignerNotFoundText() {
  // The registry path and variable name in this text are written out literally and must match
  // kDesignerRegistryKey, kDesignerRegistryValue and kDesignerEnvironmentVariable by hand.
  return "Draftsmith.exe bulunamadi.\r\n"
         "\r\n"
         "Lutfen exe dosyasinin yolunu manuel olarak ayarlayin:\r\n"
         "  - Bu menuyu tekrar tiklayin > dosya secim penceresi cikar\r\n"
         "  - VEYA registry: HKCU\\Software\\Korvel\\DesignerPath\r\n"
         "  - VEYA env var: KORVEL_DESIGNER";
}

// The index is ignored: with a single verb there is only one text to give.
std::string TReportEngineEditor::GetVerb(int /*Index*/) const { return kVerb; }

void TReportEngineEditor::ExecuteVerb(int Index) {
  if (Index != 0) return;
  // The editor is registered for TReportEngine; any other component makes the verb do nothing.
  auto* engine = dynamic_cast<TReportEngine*>(Component());
  if (!engine) return;
  const std::string found = FindDraftsmithExe(&IDE());
  if (found.empty()) {
    IDE().ShowMessageBox(DesignerNotFoundText());
    return;
  }
  // A candidate from the registry, the environment or the library paths may be relative, and the
  // working folder is taken from the absolute form.
  const std::string exe = AbsoluteFile(found);
  const std::string workDir = ExtractFilePath(exe);

  std::string jsonPath;
  // Without an owner, or when no data sets are collected, jsonPath stays "" and no description
  // file is written.
  if (engine->Owner()) {
    std::vector<TDataSet*> dataSets;
    std::vector<std::string> names;
    engine->CollectDesignDataSets(engine->Owner(), dataSets, names);
    if (!dataSets.empty()) {
      // The description file goes beside the designer program, in the same folder that becomes its
      // working directory.
      jsonPath = Join(workDir, TReportEngine::kDataSourcesFileName);
      TReportEngine::WriteDataSourcesJson(dataSets, names, jsonPath);
    }
  }
  // SplitWindowsParameters splits the command text from DesignerParameters into an argument list
  // for StartProgram, with workDir as the working directory.
  StartProgram(exe, SplitWindowsParameters(TReportEngine::DesignerParameters(engine->ReportFile(), jsonPath)),
               workDir);
}

}  // namespace korvel
