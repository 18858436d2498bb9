#pragma once

// A machine for the installer tests, all inside one temporary folder: a registry file
// (KORVEL_REGISTRY), a public folder (PUBLIC), IDE installation folders and a
// distribution tree laid out as shipped:
//
//   dist/D12/Bpl/KorvelLib.bpl, KorvelLib.dcp   dist/D12/Win32/*.dcu   dist/D12/Android64/*.dcu
//   dist/D13/Bpl/KorvelLib.bpl (no .dcp)        dist/D13/Win32/*.dcu
//
// Delphi 11 is not installed; Delphi 12 and 13 are, each with both library keys.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "support/TestSupport.h"

namespace korvel::test {

class TrialMachine {
 public:
  TrialMachine()
      : FRegistry("KORVEL_REGISTRY", Dir.File("registry.reg")), FPublic("PUBLIC", Dir.File("public")) {
    namespace fs = std::filesystem;
    Dist = Dir.File("dist");
    Put("dist/D12/Bpl/KorvelLib.bpl", "bpl-12");
    Put("dist/D12/Bpl/KorvelLib.dcp", "dcp-12");
    Put("dist/D12/Win32/uReportEngine.dcu", "w");
    Put("dist/D12/Android64/uReportEngine.dcu", "a");
    Put("dist/D13/Bpl/KorvelLib.bpl", "bpl-13");
    Put("dist/D13/Win32/uReportEngine.dcu", "w");
    fs::create_directories(Dir.File("ide/23.0"));
    fs::create_directories(Dir.File("ide/37.0"));
    // The IDE's common folders exist already, one with a package of someone else.
    Put("public/Documents/Embarcadero/Studio/23.0/Bpl/Other.bpl", "x");
    for (const char* folder : {"23.0/Dcp", "37.0/Bpl", "37.0/Dcp"})
      fs::create_directories(Dir.File(std::string("public/Documents/Embarcadero/Studio/") + folder));

    TRegistry reg(Dir.File("registry.reg"));
    for (const char* ver : {"23.0", "37.0"}) {
      const std::string key = std::string("\\Software\\Embarcadero\\BDS\\") + ver;
      reg.OpenKey(key, true);
      reg.WriteString("RootDir", Dir.File(std::string("ide/") + ver));
      reg.OpenKey(key + "\\Known Packages", true);
      reg.WriteString("/opt/other/Other.bpl", "Other components");
      reg.OpenKey(key + "\\Library\\Win32", true);
      reg.WriteString("Search Path", "$(BDSLIB)/$(Platform)/release;/opt/other/lib");
      reg.OpenKey(key + "\\Library\\Android64", true);
      reg.WriteString("Search Path", "$(BDSLIB)/$(Platform)/release");
      reg.CloseKey();
    }
  }

  void Put(const std::string& rel, const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(Dir.File(rel)).parent_path());
    WriteFile(Dir.File(rel), bytes);
  }

  std::string Common(const std::string& ver) const { return Dir.File("public/Documents/Embarcadero/Studio/" + ver); }

  std::string ReadValue(const std::string& key, const std::string& name) const {
    TRegistry reg(Dir.File("registry.reg"));
    if (!reg.OpenKeyReadOnly("\\Software\\Embarcadero\\BDS\\" + key)) return "<no key>";
    if (!reg.ValueExists(name)) return "<no value>";
    return reg.ReadString(name);
  }

  // Every file and folder below the public folder, with file contents.
  std::vector<std::string> PublicTree() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(Dir.File("public"))) {
      std::string line = e.path().string().substr(Dir.Path().size());
      if (e.is_regular_file()) line += " = " + ReadFile(e.path().string());
      out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  TempDir Dir;
  std::string Dist;

 private:
  ScopedEnv FRegistry;
  ScopedEnv FPublic;
};

}  // namespace korvel::test
