// Designer integration: finding the external designer, describing the form's data
// sources to it in "datasources.json", and starting it.

#include <nlohmann/json.hpp>

#include <exception>
#include <filesystem>

#include "engine/uReportEngine.h"
#include "engine/uRptDataSet.h"
#include "platform/Messages.h"
#include "platform/ProcessInfo.h"
#include "platform/ShellStart.h"
#include "rtl/Paths.h"
#include "rtl/TextFile.h"

namespace korvel {

namespace {

std::string WithDelimiter(std::string Folder) {
  if (!Folder.empty() && Folder.back() != '/') Folder += '/';
  return Folder;
}

// The folder of a file with a trailing "/".
std::string FolderOf(const std::string& File) { return WithDelimiter(ExtractFilePath(File)); }

// The designer as an absolute path, so that the path handed to it and its working
// folder do not depend on the current folder.
std::string AbsoluteFile(const std::string& File) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::absolute(File, ec);
  return ec ? File : p.lexically_normal().string();
}

// Starts the designer the way the shell's "open" verb starts a program: the parameter
// string split into arguments, the designer's folder as the working folder.
void StartDesigner(const std::string& Exe, const std::string& Params) {
  StartProgram(Exe, SplitWindowsParameters(Params), ExtractFilePath(Exe));
}

}  // namespace

std::string TReportEngine::DesignerExePath(const std::string& ADesignerExe, const std::string& AProgramFolder) {
  if (!ADesignerExe.empty() && FileExists(ADesignerExe)) return ADesignerExe;
  const std::string programFolder = WithDelimiter(AProgramFolder);
  const std::string inFolder = programFolder + kDesignerExeName;
  if (FileExists(inFolder)) return inFolder;
  const std::string designerPart = std::string(kDesignerSubfolder) + "/" + kDesignerExeName;
  if (FileExists(programFolder + designerPart)) return programFolder + designerPart;
  // Upward: a "Designer" subfolder of the program folder or of any folder above it,
  // up to and including the root.
  namespace fs = std::filesystem;
  fs::path d = fs::path(programFolder).parent_path();
  while (!d.empty()) {
    const std::string candidate = (d / kDesignerSubfolder / kDesignerExeName).string();
    if (FileExists(candidate)) return candidate;
    const fs::path parent = d.parent_path();
    if (parent == d) break;
    d = parent;
  }
  return inFolder;
}

std::string TReportEngine::DesignerExePath() const { return DesignerExePath(FDesignerExe, ProgramFolder()); }

std::vector<std::string> TReportEngine::ReadFieldNames(TDataSet* DS) {
  std::vector<std::string> names;
  if (!DS) return names;
  if (DS->FieldCount() > 0) {
    for (int i = 0; i < DS->FieldCount(); ++i) names.push_back(DS->Fields(i).FieldName());
    return names;
  }
  if (DS->FieldDefs().Count() == 0) {
    try {
      DS->FieldDefs().Update();
    } catch (const std::exception&) {
      // A source that cannot be read describes no fields.
      return names;
    }
  }
  for (const TFieldDef& def : DS->FieldDefs().Items()) names.push_back(def.Name);
  return names;
}

void TReportEngine::WriteDataSourcesJson(const std::vector<TDataSet*>& DataSets, const std::vector<std::string>& Names,
                                         const std::string& JsonPath) {
  if (DataSets.size() != Names.size())
    throw Exception("ReportEngine: WriteDataSourcesJson needs one name per data set (" +
                    std::to_string(DataSets.size()) + " data sets, " + std::to_string(Names.size()) + " names)");
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (size_t i = 0; i < DataSets.size(); ++i) {
    nlohmann::ordered_json entry = nlohmann::ordered_json::object();
    entry["name"] = Names[i].empty() ? "dataset" + std::to_string(i + 1) : Names[i];
    entry["fields"] = ReadFieldNames(DataSets[i]);
    list.push_back(std::move(entry));
  }
  // Text that is not valid UTF-8 (a field name read from a file in another encoding)
  // is written with replacement characters rather than failing.
  const std::string text = list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  WriteUtf8TextFile(JsonPath, text, /*withBom=*/true);
}

void TReportEngine::CollectDesignDataSets(const TComponent* AOwner, std::vector<TDataSet*>& DataSets,
                                          std::vector<std::string>& Names) const {
  if (!AOwner) return;
  for (TComponent* c : AOwner->ComponentList()) {
    const auto* link = dynamic_cast<const TRptDataSet*>(c);
    if (!link) continue;
    if (link->ReportEngine() && link->ReportEngine() != this) continue;
    DataSets.push_back(link->DataSet());
    Names.push_back(link->DataSetName().empty() ? link->Name() : link->DataSetName());
  }
}

std::string TReportEngine::DesignerParameters(const std::string& AReportFile, const std::string& AJsonPath) {
  std::string params = AReportFile.empty() ? std::string() : QuoteWindowsArgument(AReportFile);
  if (!AJsonPath.empty()) params += (params.empty() ? "/ds:" : " /ds:") + QuoteWindowsArgument(AJsonPath);
  return params;
}

#if defined(KORVEL_DROID)

bool TReportEngine::OpenDesigner(const std::string&, TComponent*) {
  ShowMessage(kDesignerUnavailableMessage);
  return false;
}

bool TReportEngine::OpenPreview(const std::string&) { return false; }

#else

bool TReportEngine::OpenDesigner(const std::string& AReportFile, TComponent* AOwner) {
  const std::string exe = AbsoluteFile(DesignerExePath());
  if (!FileExists(exe)) {
    ShowMessage(std::string(kDesignerNotFoundMessage) + ProgramFolder());
    return false;
  }
  std::string jsonPath;
  std::vector<TDataSet*> dataSets;
  std::vector<std::string> names;
  CollectDesignDataSets(AOwner, dataSets, names);
  if (!dataSets.empty()) {
    jsonPath = FolderOf(exe) + kDataSourcesFileName;
    WriteDataSourcesJson(dataSets, names, jsonPath);
  }
  StartDesigner(exe, DesignerParameters(AReportFile, jsonPath));
  return true;
}

bool TReportEngine::OpenPreview(const std::string& AReportFile) {
  const std::string exe = AbsoluteFile(DesignerExePath());
  if (!FileExists(exe)) {
    ShowMessage(std::string(kDesignerNotFoundMessage) + ProgramFolder());
    return false;
  }
  if (AReportFile.empty()) return false;
  StartDesigner(exe, QuoteWindowsArgument(AReportFile) + " /preview");
  return true;
}

#endif

}  // namespace korvel
