// Path joining, search-path lists, the distribution lookup and the running-IDE test.

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "installer/uTrialCore.h"
#include "platform/ProcessInfo.h"
#include "rtl/AsciiCase.h"

namespace korvel {

namespace {

// Every byte up to and including space counts as blank, so tabs and other control characters are
// trimmed too.
std::string TrimBlanks(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// Drops one trailing slash only: "/a//" gives "/a/", and "/" gives "".
std::string NormalizeDir(const std::string& Dir) {
  std::string d = TrimBlanks(Dir);
  if (!d.empty() && d.back() == '/') d.pop_back();
  return d;
}

// Always yields at least one element: "" gives {""}, "a;;b" gives "a", "", "b", and a trailing ";"
// adds a final empty entry.
std::vector<std::string> SplitList(const std::string& List) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t semi = List.find(';', start);
    parts.push_back(List.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return parts;
}

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

// For example ("/a/", "b") gives "/a/b", and ("x", "/y") gives "/y".
std::string TrialPathCombine(const std::string& First, const std::string& Second) {
  if (First.empty()) return Second;
  if (Second.empty()) return First;
  if (Second.front() == '/') return Second;
  if (First.back() == '/') return First + Second;
  return First + "/" + Second;
}

std::string TrialPublicFolder() {
  const std::string value = GetEnvironmentVariable("PUBLIC");
  return value.empty() ? std::string("/Users/Public") : value;
}

bool HasDistFiles(const std::string& Folder) {
  for (const TTrialVersion& row : kVersionTable) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(
            TrialPathCombine(TrialPathCombine(TrialPathCombine(Folder, row.Tag), "Bpl"), "KorvelLib.bpl"), ec))
      return true;
  }
  return false;
}

// At most five candidates are tried: Folder and up to four parents. The root itself is never
// tested: "/opt" yields "" next and stops, and "/" empties at once.
std::string FindDistRootFrom(const std::string& Folder) {
  std::string candidate = Folder;
  if (!candidate.empty() && candidate.back() == '/') candidate.pop_back();
  for (int i = 0; i < 5; ++i) {
    if (candidate.empty()) break;
    if (HasDistFiles(candidate)) return candidate;
    const size_t slash = candidate.rfind('/');
    candidate = slash == std::string::npos ? std::string() : candidate.substr(0, slash);
  }
  return {};
}

std::string FindDistRoot() { return FindDistRootFrom(ProgramFolder()); }

bool IsIdeRunningIn(const std::string& ProcRoot) {
  DIR* dir = ::opendir(ProcRoot.c_str());
  if (!dir) return false;
  bool found = false;
  while (!found) {
    const dirent* entry = ::readdir(dir);
    if (!entry) break;
    const std::string pid = entry->d_name;
    // Only all-digit entries are process folders; other entries are skipped.
    if (pid.empty() || !std::all_of(pid.begin(), pid.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      continue;
    const std::string base = ProcRoot + "/" + pid;
    // The executable's name: the link "exe" where it can be read, and the process name
    // ("comm"), which is what a program started through a compatibility layer shows.
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink(base + "/exe", ec);
    // Both names are lowered before comparison, so any ASCII casing of the executable name
    // matches.
    if (!ec && LowerAscii(exe.filename().string()) == "bds.exe") found = true;
    std::ifstream comm(base + "/comm");
    std::string name;
    if (!found && comm && std::getline(comm, name) && LowerAscii(name) == "bds.exe") found = true;
  }
  ::closedir(dir);
  return found;
}

bool IsIdeRunning() { return IsIdeRunningIn("/proc"); }

bool PathListContains(const std::string& List, const std::string& Dir) {
  const std::string want = NormalizeDir(Dir);
  for (const std::string& entry : SplitList(List))
    if (SameTextAscii(NormalizeDir(entry), want)) return true;
  return false;
}

// Dir is appended as given, not normalized. For example "a;b" gives "a;b;c", "a;" gives "a;c", and
// a list of only blanks is replaced by Dir.
std::string PathListAdd(const std::string& List, const std::string& Dir) {
  if (PathListContains(List, Dir)) return List;
  if (TrimBlanks(List).empty()) return Dir;
  if (List.back() == ';') return List + Dir;
  return List + ";" + Dir;
}

// Kept entries are trimmed and empty ones dropped, so "a; ;b " with an absent Dir still becomes
// "a;b". UpdateSearchPaths then sees a change, writes it back and counts that platform.
std::string PathListRemove(const std::string& List, const std::string& Dir) {
  const std::string drop = NormalizeDir(Dir);
  std::string out;
  bool first = true;
  for (const std::string& entry : SplitList(List)) {
    const std::string trimmed = TrimBlanks(entry);
    if (trimmed.empty() || SameTextAscii(NormalizeDir(trimmed), drop)) continue;
    if (!first) out += ';';
    out += trimmed;
    first = false;
  }
  return out;
}

}  // namespace korvel
