/*
 * The install engine: Detect builds one TDelphiInfo per version-table row from the public folder,
 * the distribution root and the IDE's registry keys, and the window hands these snapshots back to
 * Install and Uninstall. Install copies the package into the version's common Bpl and Dcp folders,
 * registers it under Known Packages, then adds each selected platform's unit folder to that
 * platform's library Search Path. Uninstall removes the registration, cleans the search paths and
 * deletes the copied files. Failures inside a step are logged through the callback and returned as
 * false; folder creation in Install is the exception and throws instead.
 */
#include "installer/uTrialCore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/ProcessInfo.h"
#include "platform/Registry.h"
#include "rtl/AsciiCase.h"
#include "rtl/AtomicFile.h"
#include "rtl/Exception.h"

namespace korvel {

// Indexed by TTrialPlatform. Name serves both as the distribution's unit sub-folder and as the
// registry Library subkey, so a platform must exist under the same name in both places.
const TTrialPlatformInfo kPlatformTable[kTrialPlatformCount] = {
    {"Win32", "Windows (Win32)"},
    {"Android64", "Android (64-bit)"},
};

// Tag names the distribution sub-folder and BdsVer the registry subkey; Detect keeps this row
// order.
const TTrialVersion kVersionTable[kTrialVersionCount] = {
    {"22.0", "Delphi 11 Alexandria", "D11"},
    {"23.0", "Delphi 12 Athens", "D12"},
    {"37.0", "Delphi 13 Florence", "D13"},
};

namespace {

namespace fs = std::filesystem;

const char* const kPackageFile = "KorvelLib.bpl";
const char* const kCompiledPackageFile = "KorvelLib.dcp";
const char* const kPackageDescription = "Korvel Components (Trial)";

// The error_code overload reports an unreadable path as false instead of throwing, and an empty
// path is false outright.
bool FileExistsNoThrow(const std::string& Path) {
  std::error_code ec;
  return !Path.empty() && fs::is_regular_file(Path, ec);
}

bool DirectoryExistsNoThrow(const std::string& Path) {
  std::error_code ec;
  return !Path.empty() && fs::is_directory(Path, ec);
}

bool EndsWithText(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && SameTextAscii(std::string_view(s).substr(s.size() - suffix.size()), suffix);
}

// True when the folder itself (not its sub-folders) holds a regular file "*.dcu".
bool HasDcuFile(const std::string& Folder) {
  // An error opening or advancing the iterator ends the scan with false. An entry whose type
  // cannot be read is skipped.
  std::error_code ec;
  for (fs::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fec;
    if (it->is_regular_file(fec) && EndsWithText(it->path().filename().string(), ".dcu")) return true;
  }
  return false;
}

// Copies Source over Target through a temporary file beside Target that is renamed into
// place only when every byte is written: a failure leaves Target as it was. Raises
// Exception naming the file at fault.
void CopyFileAtomic(const std::string& Source, const std::string& Target) {
  // O_CLOEXEC keeps the descriptor out of any child process.
  const int in = ::open(Source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw Exception("Cannot open file \"" + Source + "\": " + std::strerror(errno));
  // Closes the source on every exit, including the throws below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{in};
  TAtomicFile out(Target);
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      // A read interrupted by a signal is retried rather than reported.
      if (errno == EINTR) continue;
      throw Exception("Cannot read file \"" + Source + "\": " + std::strerror(errno));
    }
    out.Write(std::string_view(buffer, static_cast<size_t>(n)));
  }
  // Reached only at end of file, after every chunk has been written.
  out.Commit();
}

// The first value name of the open Known Packages key that ends with the package's
// file name (ignoring case), in registry order.
bool FindRegisteredValue(const TRegistry& Reg, std::string& Name) {
  // The first match wins, and Uninstall deletes only that one value even if others also end with
  // the file name.
  for (const std::string& value : Reg.GetValueNames())
    if (EndsWithText(value, kPackageFile)) {
      Name = value;
      return true;
    }
  return false;
}

}  // namespace

TInstallEngine::TInstallEngine(std::string ADistRoot, TLogProc ALog)
    : FDistRoot(std::move(ADistRoot)), FLog(std::move(ALog)) {
  // Only one slash is dropped: "/opt/dist/" becomes "/opt/dist", so DistRoot() shows without a
  // trailing separator.
  if (!FDistRoot.empty() && FDistRoot.back() == '/') FDistRoot.pop_back();
}

void TInstallEngine::Log(const std::string& Msg) const {
  if (FLog) FLog(Msg);
}

// Returns a relative key name; callers add a leading "\\" to root it.
std::string TInstallEngine::BdsKey(const std::string& BdsVer) { return "Software\\Embarcadero\\BDS\\" + BdsVer; }

std::string TInstallEngine::TargetBplPath(const TDelphiInfo& Info) {
  return TrialPathCombine(TrialPathCombine(Info.CommonDir, "Bpl"), kPackageFile);
}

std::string TInstallEngine::PlatformDcuDir(const TDelphiInfo& Info, TTrialPlatform Platform) {
  return TrialPathCombine(Info.DistDir, kPlatformTable[Platform].Name);
}

void TInstallEngine::Detect(TDelphiInfoList& List) {
  // Cleared first, so a throw from the registry below leaves only the rows finished so far.
  List.clear();
  const std::string publicFolder = TrialPublicFolder();
  TRegistry reg;
  for (const TTrialVersion& row : kVersionTable) {
    auto info = std::make_unique<TDelphiInfo>();
    info->BdsVer = row.BdsVer;
    info->Product = row.Product;
    info->Tag = row.Tag;
    info->CommonDir = publicFolder + "/Documents/Embarcadero/Studio/" + info->BdsVer;
    info->DistDir = TrialPathCombine(FDistRoot, info->Tag);
    // HasFiles tests only the BPL; the DCP and the unit folders are checked elsewhere, or not at
    // all.
    info->HasFiles = FileExistsNoThrow(TrialPathCombine(TrialPathCombine(info->DistDir, "Bpl"), kPackageFile));

    const std::string key = BdsKey(info->BdsVer);
    // A missing key or RootDir value leaves RootDir empty, which DirectoryExistsNoThrow reports as
    // false, so the version counts as not installed.
    if (reg.OpenKeyReadOnly("\\" + key)) {
      if (reg.ValueExists("RootDir")) info->RootDir = reg.ReadString("RootDir");
      reg.CloseKey();
    }
    info->Installed = DirectoryExistsNoThrow(info->RootDir);

    // BplRegistered stays false when the IDE is not installed or the Known Packages key cannot be
    // opened.
    if (info->Installed && reg.OpenKeyReadOnly("\\" + key + "\\Known Packages")) {
      std::string name;
      info->BplRegistered = FindRegisteredValue(reg, name);
      reg.CloseKey();
    }

    // A platform is available only when the IDE has its Library key and the distribution folder
    // holds at least one .dcu directly inside it.
    if (info->Installed && info->HasFiles)
      for (TTrialPlatform p : kTrialPlatforms) {
        const std::string dcuDir = PlatformDcuDir(*info, p);
        if (reg.KeyExists("\\" + key + "\\Library\\" + kPlatformTable[p].Name) && DirectoryExistsNoThrow(dcuDir) &&
            HasDcuFile(dcuDir))
          info->Available.Include(p);
      }
    List.push_back(std::move(info));
  }
}

bool TInstallEngine::Install(const TDelphiInfo& Info, TTrialPlatforms Sel) {
  Log("Installing into " + Info.Product + " (trial / DCU)...");
  if (!Info.HasFiles) {
    Log("  ERROR: no trial files for this version (" + Info.DistDir + ").");
    return false;
  }
  if (Sel.Empty()) {
    Log("  ERROR: no platform selected.");
    return false;
  }

  const std::string bplDir = TrialPathCombine(Info.DistDir, "Bpl");
  const std::string srcBpl = TrialPathCombine(bplDir, kPackageFile);
  const std::string srcDcp = TrialPathCombine(bplDir, kCompiledPackageFile);
  const std::string targetBplDir = TrialPathCombine(Info.CommonDir, "Bpl");
  const std::string targetDcpDir = TrialPathCombine(Info.CommonDir, "Dcp");
  // An existing folder is not an error; a real failure throws past this function and ends the
  // window's whole run.
  for (const std::string& dir : {targetBplDir, targetDcpDir}) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw Exception("Cannot create folder \"" + dir + "\": " + ec.message());
  }
  const std::string targetBpl = TrialPathCombine(targetBplDir, kPackageFile);
  const std::string targetDcp = TrialPathCombine(targetDcpDir, kCompiledPackageFile);

  try {
    CopyFileAtomic(srcBpl, targetBpl);
    // The DCP is optional. If its copy fails, the BPL copied just before stays in place and the
    // version returns false.
    if (FileExistsNoThrow(srcDcp)) CopyFileAtomic(srcDcp, targetDcp);
  } catch (const std::exception& e) {
    Log(std::string("  ERROR: could not copy the package: ") + e.what());
    return false;
  }
  Log("  BPL copied: " + targetBpl);

  TRegistry reg;
  bool opened = false;
  try {
    opened = reg.OpenKey("\\" + BdsKey(Info.BdsVer) + "\\Known Packages", true);
  } catch (const std::exception&) {
    opened = false;
  }
  if (!opened) {
    Log("  ERROR: could not open the Known Packages key.");
    return false;
  }
  // A registry that cannot be written (its lock or file refused, a name it cannot
  // hold) ends this version with the reason; the caller goes on with the next one.
  try {
    // The value name is the full target path. FindRegisteredValue later finds it by its file-name
    // suffix alone.
    reg.WriteString(targetBpl, kPackageDescription);
  } catch (const std::exception& e) {
    Log(std::string("  ERROR: could not register the package: ") + e.what());
    return false;
  }
  reg.CloseKey();
  Log("  Package registered.");

  // A search-path failure here returns false with the package already copied and registered.
  if (!UpdateSearchPaths(Info, true, Sel)) return false;
  Log(Info.Product + " - INSTALL COMPLETE.");
  return true;
}

// Platforms outside the set, and those whose Library key cannot be opened, are skipped without a
// message. Count covers only lists that actually changed, so adding a folder already listed still
// succeeds with a count of 0.
bool TInstallEngine::UpdateSearchPaths(const TDelphiInfo& Info, bool Add, TTrialPlatforms Platforms) {
  TRegistry reg;
  int count = 0;
  for (TTrialPlatform p : kTrialPlatforms) {
    if (!Platforms.Contains(p)) continue;
    try {
      if (!reg.OpenKey("\\" + BdsKey(Info.BdsVer) + "\\Library\\" + kPlatformTable[p].Name, false)) continue;
      const std::string dir = PlatformDcuDir(Info, p);
      const std::string oldList = reg.ReadString("Search Path");
      const std::string newList = Add ? PathListAdd(oldList, dir) : PathListRemove(oldList, dir);
      if (newList != oldList) {
        reg.WriteString("Search Path", newList);
        ++count;
      }
      reg.CloseKey();
    } catch (const std::exception& e) {
      Log(std::string("  ERROR: could not ") + (Add ? "update" : "clean") + " the Search Path (" +
          kPlatformTable[p].Name + "): " + e.what());
      return false;
    }
  }
  Log(std::string(Add ? "  Search Path updated (" : "  Search Path cleaned (") + std::to_string(count) +
      " platform(s)).");
  return true;
}

bool TInstallEngine::Uninstall(const TDelphiInfo& Info) {
  Log("Uninstalling from " + Info.Product + "...");
  // Each step is tried even when one before it failed, so that as much as can be
  // undone is; a failure is logged with its reason and the completion line left out.
  bool ok = true;
  try {
    TRegistry reg;
    // When the key is missing, no registration line is logged and the step counts as done.
    if (reg.OpenKey("\\" + BdsKey(Info.BdsVer) + "\\Known Packages", false)) {
      std::string name;
      if (FindRegisteredValue(reg, name)) {
        reg.DeleteValue(name);
        Log("  Package registration removed.");
      } else {
        Log("  Package was not registered.");
      }
      reg.CloseKey();
    }
  } catch (const std::exception& e) {
    Log(std::string("  ERROR: could not remove the package registration: ") + e.what());
    ok = false;
  }
  // Always cleans both platforms, whatever the snapshot's Available set or the earlier install
  // selection.
  if (!UpdateSearchPaths(Info, false, TTrialPlatforms{tpWin32, tpAndroid64})) ok = false;

  // The files are deleted even after a registry step has failed.
  for (const std::string& file :
       {TargetBplPath(Info), TrialPathCombine(TrialPathCombine(Info.CommonDir, "Dcp"), kCompiledPackageFile)}) {
    std::error_code ec;
    if (FileExistsNoThrow(file)) fs::remove(file, ec);  // a failed deletion does not fail the removal
  }
  if (ok) Log(Info.Product + " - UNINSTALL COMPLETE.");
  return ok;
}

}  // namespace korvel
