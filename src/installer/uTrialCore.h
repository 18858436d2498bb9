#pragma once

// The installation engine of the trial installer: finds the distribution, detects the
// supported IDE versions in the registry, copies and registers the package and edits
// the IDE's library search paths, and undoes all of it again. It reports progress only
// through its log callback and shows no dialogs.
//
// Registry key paths keep their "\" separators; file-system paths use "/". Registry
// data (the IDE's folder, search-path entries) is only ever used as data: compared,
// tested for existence, written back; nothing is run.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace korvel {

enum TTrialPlatform : uint8_t { tpWin32 = 0, tpAndroid64 = 1 };

// A set of TTrialPlatform, one bit per platform (bit 0 = tpWin32, bit 1 = tpAndroid64).
class TTrialPlatforms {
 public:
  constexpr TTrialPlatforms() = default;
  constexpr TTrialPlatforms(std::initializer_list<TTrialPlatform> Items) {
    for (TTrialPlatform p : Items) Include(p);
  }
  constexpr bool Contains(TTrialPlatform p) const { return (FBits >> p) & 1u; }
  constexpr void Include(TTrialPlatform p) { FBits = static_cast<uint8_t>(FBits | (1u << p)); }
  constexpr void Exclude(TTrialPlatform p) { FBits = static_cast<uint8_t>(FBits & ~(1u << p)); }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr uint8_t Bits() const { return FBits; }
  constexpr bool operator==(const TTrialPlatforms&) const = default;

 private:
  uint8_t FBits = 0;
};

inline constexpr int kTrialPlatformCount = 2;
inline constexpr TTrialPlatform kTrialPlatforms[kTrialPlatformCount] = {tpWin32, tpAndroid64};

struct TTrialPlatformInfo {
  const char* Name;     // the distribution's unit folder and the IDE's library subkey
  const char* Caption;  // shown by the window
};
extern const TTrialPlatformInfo kPlatformTable[kTrialPlatformCount];

struct TTrialVersion {
  const char* BdsVer;
  const char* Product;
  const char* Tag;
};
inline constexpr int kTrialVersionCount = 3;
extern const TTrialVersion kVersionTable[kTrialVersionCount];

using TLogProc = std::function<void(const std::string& Line)>;

// One IDE version as detection found it; a snapshot, not updated by Install/Uninstall.
class TDelphiInfo {
 public:
  std::string BdsVer;
  std::string Product;
  std::string Tag;
  std::string RootDir;    // from the registry; "" when not found
  std::string CommonDir;  // <public>/Documents/Embarcadero/Studio/<BdsVer>
  std::string DistDir;    // the distribution root joined with Tag
  bool Installed = false;
  bool HasFiles = false;
  bool BplRegistered = false;
  TTrialPlatforms Available;
};

using TDelphiInfoList = std::vector<std::unique_ptr<TDelphiInfo>>;

class TInstallEngine {
 public:
  // One trailing "/" is dropped from ADistRoot.
  TInstallEngine(std::string ADistRoot, TLogProc ALog);

  const std::string& DistRoot() const { return FDistRoot; }

  // Replaces the list's entries by three new ones, in version-table order.
  void Detect(TDelphiInfoList& List);
  // True when the package was copied and registered and the search paths updated.
  // A registry that cannot be written ends the version with an "  ERROR: ..." line
  // naming the reason and false. Creating the target folders is not guarded: a
  // failure there raises Exception to the caller.
  bool Install(const TDelphiInfo& Info, TTrialPlatforms Sel);
  // True unless the registry could not be changed: then every step is still tried
  // (the copied files are removed), each failure is logged with its reason, and the
  // completion line is left out.
  bool Uninstall(const TDelphiInfo& Info);

 private:
  void Log(const std::string& Msg) const;
  static std::string BdsKey(const std::string& BdsVer);
  static std::string TargetBplPath(const TDelphiInfo& Info);
  static std::string PlatformDcuDir(const TDelphiInfo& Info, TTrialPlatform Platform);
  // False (after logging the reason) when the registry could not be read or written.
  bool UpdateSearchPaths(const TDelphiInfo& Info, bool Add, TTrialPlatforms Platforms);

  std::string FDistRoot;
  TLogProc FLog;
};

// Joins two paths: an empty part yields the other, a rooted second part replaces the
// first, otherwise exactly one "/" stands between them.
std::string TrialPathCombine(const std::string& First, const std::string& Second);

// The public folder: $PUBLIC, or "/Users/Public" when that is empty or unset.
std::string TrialPublicFolder();

// The distribution root: the program's folder or one of the four folders above it
// that HasDistFiles accepts; "" when none does.
std::string FindDistRoot();
// The same search starting at Folder instead of the program's folder.
std::string FindDistRootFrom(const std::string& Folder);
// True when <Folder>/<Tag>/Bpl/KorvelLib.bpl exists for any version's Tag.
bool HasDistFiles(const std::string& Folder);

// True when a running process's executable name, in lower case, is "bds.exe". The
// process list is read from /proc (ProcRoot names another folder laid out like it).
bool IsIdeRunning();
bool IsIdeRunningIn(const std::string& ProcRoot);

// Search-path lists: entries separated by ";"; folders compare trimmed of blanks,
// without one trailing "/", ignoring the case of ASCII letters.
bool PathListContains(const std::string& List, const std::string& Dir);
std::string PathListAdd(const std::string& List, const std::string& Dir);
std::string PathListRemove(const std::string& List, const std::string& Dir);

}  // namespace korvel
