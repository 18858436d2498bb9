// Designer integration: finding the external designer, describing the form's data
// sources to it in "datasources.json", and starting it.

#include <nlohmann/json.hpp>

#include <exception>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/uReportEngine.h"
#include "engine/uRptDataSet.h"
#include "platform/Messages.h"
#include "platform/ProcessInfo.h"
#include "platform/ShellStart.h"
#include "rtl/AtomicFile.h"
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

// Why a path may have been put there by another user, or "" when only this user and
// root can have: the file, and every folder above it, must belong to one of them and
// be writable by nobody else. A folder that others may write but that has the sticky
// bit (/tmp) passes, since nobody but the owner of an entry may rename or remove it.
std::string PlantedBy(const std::filesystem::path& Path) {
  const uid_t me = ::geteuid();
  std::filesystem::path p = Path;
  for (bool isFile = true;; isFile = false) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return "\"" + p.string() + "\" cannot be examined";
    const char* what = isFile ? "the file" : "the folder";
    if (st.st_uid != me && st.st_uid != 0) return std::string(what) + " \"" + p.string() + "\" belongs to another user";
    const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (othersWrite && (isFile || (st.st_mode & S_ISVTX) == 0))
      return std::string(what) + " \"" + p.string() + "\" can be written by other users";
    const std::filesystem::path parent = p.parent_path();
    if (parent.empty() || parent == p) return "";
    p = parent;
  }
}

// The reason not to run a designer found by the search, or "": the path as found and
// the file it leads to (through links) must both be safe from other users.
std::string UnsafeCandidate(const std::string& Candidate) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path written = fs::absolute(Candidate, ec).lexically_normal();
  std::string why = PlantedBy(written);
  if (!why.empty()) return why;
  const fs::path real = fs::canonical(written, ec);
  if (ec) return "\"" + Candidate + "\" cannot be resolved";
  return real == written ? std::string() : PlantedBy(real);
}

}  // namespace

std::string TReportEngine::DesignerExePath(const std::string& ADesignerExe, const std::string& AProgramFolder,
                                           std::vector<std::string>* ASkipped) {
  if (!ADesignerExe.empty() && FileExists(ADesignerExe)) return ADesignerExe;
  // Found, and safe to run; a candidate that others could have put there is passed
  // over (and told about) and the search goes on.
  auto usable = [ASkipped](const std::string& Candidate) {
    if (!FileExists(Candidate)) return false;
    const std::string why = UnsafeCandidate(Candidate);
    if (why.empty()) return true;
    if (ASkipped)
      ASkipped->push_back("designer \"" + Candidate + "\" not run: " + why +
                          " (other users could have put it there)");
    return false;
  };
  const std::string programFolder = WithDelimiter(AProgramFolder);
  const std::string inFolder = programFolder + kDesignerExeName;
  if (usable(inFolder)) return inFolder;
  const std::string designerPart = std::string(kDesignerSubfolder) + "/" + kDesignerExeName;
  if (usable(programFolder + designerPart)) return programFolder + designerPart;
  // Upward: a "Designer" subfolder of the program folder or of any folder above it,
  // up to and including the root.
  namespace fs = std::filesystem;
  fs::path d = fs::path(programFolder).parent_path();
  while (!d.empty()) {
    const std::string candidate = (d / kDesignerSubfolder / kDesignerExeName).string();
    // (The program folder's own "Designer" subfolder was looked at above.)
    if (candidate != programFolder + designerPart && usable(candidate)) return candidate;
    const fs::path parent = d.parent_path();
    if (parent == d) break;
    d = parent;
  }
  return inFolder;
}

std::string TReportEngine::DesignerExePath() const {
  std::vector<std::string> skipped;
  std::string path = DesignerExePath(FDesignerExe, ProgramFolder(), &skipped);
  for (const std::string& s : skipped) DoWarning(s);
  return path;
}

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
  // The file is this program's, beside a program of another: a link or special file
  // found in its place is replaced, never written through.
  TAtomicFile file(JsonPath, 0666, TPathLinks::Replace);
  file.Write(kUtf8Bom);
  file.Write(text);
  file.Commit();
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
