#include "platform/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string_view>

#include "rtl/AsciiCase.h"
#include "rtl/AtomicFile.h"
#include "rtl/Exception.h"
#include "rtl/TextFile.h"
#include "rtl/Utf8.h"

namespace korvel {

namespace {

constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeader4 = "REGEDIT4";

const char* RootName(TRootKey Root) {
  return Root == HKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

struct TRegValue {
  std::string Name;
  bool IsString = true;
  std::string Data;  // the text of a string value; the written form of any other kind
};

struct TRegKey {
  std::string Path;  // full path, e.g. HKEY_CURRENT_USER\Software\Korvel
  std::vector<TRegValue> Values;

  TRegValue* Find(const std::string& Name) {
    for (TRegValue& v : Values)
      if (SameTextAscii(v.Name, Name)) return &v;
    return nullptr;
  }
};

// True when Path is Parent itself or lies below it.
bool IsAtOrBelow(const std::string& Path, const std::string& Parent) {
  if (Path.size() < Parent.size() || !SameTextAscii(std::string_view(Path).substr(0, Parent.size()), Parent))
    return false;
  return Path.size() == Parent.size() || Path[Parent.size()] == '\\';
}

std::string Trim(std::string_view s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  const size_t e = s.find_last_not_of(" \t");
  return std::string(s.substr(b, e - b + 1));
}

// The parsed registry file.
class TRegDocument {
 public:
  std::vector<TRegKey> Keys;

  TRegKey* FindKey(const std::string& Path) {
    for (TRegKey& k : Keys)
      if (SameTextAscii(k.Path, Path)) return &k;
    return nullptr;
  }
  TRegKey& AddKey(const std::string& Path) {
    if (TRegKey* k = FindKey(Path)) return *k;
    Keys.push_back(TRegKey{Path, {}});
    return Keys.back();
  }
  bool HasKeyAtOrBelow(const std::string& Path) const {
    for (const TRegKey& k : Keys)
      if (IsAtOrBelow(k.Path, Path)) return true;
    return false;
  }

  static TRegDocument Parse(std::string_view Bytes, const std::string& FileName);
  std::string Format() const;
};

// A quoted string starting at s[i] == '"'; leaves i after the closing quote. Inside,
// "\\" stands for a backslash and "\"" for a quote.
bool ReadQuoted(std::string_view s, size_t& i, std::string& out) {
  ++i;
  while (i < s.size()) {
    const char c = s[i++];
    if (c == '"') return true;
    if (c == '\\' && i < s.size() && (s[i] == '\\' || s[i] == '"')) {
      out += s[i++];
      continue;
    }
    out += c;
  }
  return false;
}

std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string DecodeText(std::string_view Bytes) {
  if (Bytes.size() >= 2 && static_cast<unsigned char>(Bytes[0]) == 0xFF &&
      static_cast<unsigned char>(Bytes[1]) == 0xFE) {
    std::u16string units;
    for (size_t i = 2; i + 1 < Bytes.size(); i += 2)
      units += static_cast<char16_t>(static_cast<unsigned char>(Bytes[i]) |
                                     (static_cast<unsigned char>(Bytes[i + 1]) << 8));
    return Utf16ToUtf8(units);
  }
  return std::string(StripUtf8Bom(Bytes));
}

TRegDocument TRegDocument::Parse(std::string_view Bytes, const std::string& FileName) {
  const std::string text = DecodeText(Bytes);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }

  auto fail = [&](size_t lineNo, const std::string& what) -> Exception {
    return Exception("Registry file \"" + FileName + "\", line " + std::to_string(lineNo + 1) + ": " + what);
  };

  TRegDocument doc;
  bool headerSeen = false;
  TRegKey* current = nullptr;
  bool skipping = false;  // inside a "[-KEY]" section
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string line = Trim(lines[n]);
    if (line.empty() || line[0] == ';') continue;
    if (!headerSeen) {
      if (line != kHeader5 && line != kHeader4) throw fail(n, "not a registry export (no header line)");
      headerSeen = true;
      continue;
    }
    if (line[0] == '[') {
      if (line.back() != ']') throw fail(n, "key line without \"]\"");
      std::string path = line.substr(1, line.size() - 2);
      skipping = !path.empty() && path[0] == '-';
      if (skipping) {
        current = nullptr;
        continue;
      }
      while (!path.empty() && path.back() == '\\') path.pop_back();
      const std::string root = path.substr(0, path.find('\\'));
      if (root != RootName(HKEY_CURRENT_USER) && root != RootName(HKEY_LOCAL_MACHINE))
        throw fail(n, "key \"" + path + "\" is not under HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE");
      current = &doc.AddKey(path);
      continue;
    }
    if (skipping) continue;
    if (!current) throw fail(n, "value outside a key");
    TRegValue value;
    size_t i = 0;
    if (line[0] == '@') {
      i = 1;
    } else if (line[0] == '"') {
      if (!ReadQuoted(line, i, value.Name)) throw fail(n, "value name without closing quote");
    } else {
      throw fail(n, "expected a key or a value");
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size() || line[i] != '=') throw fail(n, "expected \"=\" after the value name");
    ++i;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i < line.size() && line[i] == '"') {
      if (!ReadQuoted(line, i, value.Data)) throw fail(n, "string value without closing quote");
      if (!Trim(std::string_view(line).substr(i)).empty()) throw fail(n, "text after a string value");
    } else {
      value.IsString = false;
      value.Data = line.substr(i);
      // Long binary values continue on the next line after a trailing backslash.
      while (!value.Data.empty() && value.Data.back() == '\\' && n + 1 < lines.size()) {
        value.Data.pop_back();
        value.Data += Trim(lines[++n]);
      }
      if (value.Data.empty()) throw fail(n, "value without data");
    }
    if (TRegValue* old = current->Find(value.Name))
      *old = std::move(value);
    else
      current->Values.push_back(std::move(value));
  }
  return doc;
}

std::string TRegDocument::Format() const {
  std::string out(kHeader5);
  out += "\r\n\r\n";
  for (const TRegKey& k : Keys) {
    out += "[" + k.Path + "]\r\n";
    for (const TRegValue& v : k.Values) {
      out += v.Name.empty() ? std::string("@") : Quote(v.Name);
      out += "=";
      out += v.IsString ? Quote(v.Data) : v.Data;
      out += "\r\n";
    }
    out += "\r\n";
  }
  return out;
}

std::string ErrnoText() { return std::strerror(errno); }

TRegDocument Load(const std::string& FileName) {
  if (FileName.empty()) return {};
  std::error_code ec;
  if (!std::filesystem::exists(FileName, ec)) return {};
  return TRegDocument::Parse(ReadFileBytes(FileName), FileName);
}

// Exclusive lock on "<file>.lock" for one read-modify-write of the registry file.
class TWriteLock {
 public:
  explicit TWriteLock(const std::string& FileName) {
    const std::string lockName = FileName + ".lock";
    FFd = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (FFd < 0) throw Exception("Cannot lock registry file \"" + FileName + "\": " + ErrnoText());
    while (::flock(FFd, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      const std::string reason = ErrnoText();
      ::close(FFd);
      throw Exception("Cannot lock registry file \"" + FileName + "\": " + reason);
    }
  }
  ~TWriteLock() { ::close(FFd); }  // closing releases the lock
  TWriteLock(const TWriteLock&) = delete;
  TWriteLock& operator=(const TWriteLock&) = delete;

 private:
  int FFd = -1;
};

// Writes the whole file through a temporary file in the same folder, flushed to disk
// and renamed into place. The file keeps its permissions; a new one is private to the
// user.
void Save(const std::string& FileName, const TRegDocument& Doc) {
  TAtomicFile file(FileName, 0600);
  file.Write(Doc.Format());
  file.Sync();
  file.Commit();
}

// Runs one change of the registry file under the write lock.
void Modify(const std::string& FileName, const std::function<void(TRegDocument&)>& Change) {
  if (FileName.empty())
    throw Exception("No registry file: set KORVEL_REGISTRY or HOME so that the registry can be written");
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(FileName).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  TWriteLock lock(FileName);
  TRegDocument doc = Load(FileName);
  Change(doc);
  Save(FileName, doc);
}

std::string Env(const char* Name) {
  const char* v = std::getenv(Name);
  return v ? std::string(v) : std::string();
}

// Key path with separators normalised: no leading, trailing or doubled backslashes.
std::string CleanPath(const std::string& Key) {
  std::string out;
  for (char c : Key) {
    if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

}  // namespace

std::string RegistryFileName() {
  const std::string explicitName = Env("KORVEL_REGISTRY");
  if (!explicitName.empty()) return explicitName;
  std::string config = Env("XDG_CONFIG_HOME");
  if (config.empty()) {
    const std::string home = Env("HOME");
    if (home.empty()) return {};
    config = home + "/.config";
  }
  return config + "/korvel/registry.reg";
}

TRegistry::TRegistry() : FFileName(RegistryFileName()) {}

TRegistry::TRegistry(std::string FileName) : FFileName(std::move(FileName)) {}

void TRegistry::SetRootKey(TRootKey Value) {
  CloseKey();
  FRootKey = Value;
}

std::string TRegistry::Resolve(const std::string& Key) const {
  if (FKeyOpen && !Key.starts_with("\\")) return CleanPath(FCurrentPath + "\\" + Key);
  return CleanPath(Key);
}

std::string TRegistry::FullPath(const std::string& Path) const {
  return Path.empty() ? std::string(RootName(FRootKey)) : std::string(RootName(FRootKey)) + "\\" + Path;
}

bool TRegistry::OpenKey(const std::string& Key, bool CanCreate) {
  const std::string path = Resolve(Key);
  const std::string full = FullPath(path);
  if (!Load(FFileName).HasKeyAtOrBelow(full)) {
    if (!CanCreate) return false;
    Modify(FFileName, [&](TRegDocument& doc) { doc.AddKey(full); });
  }
  FCurrentPath = path;
  FKeyOpen = true;
  FReadOnly = false;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& Key) {
  const std::string path = Resolve(Key);
  if (!Load(FFileName).HasKeyAtOrBelow(FullPath(path))) return false;
  FCurrentPath = path;
  FKeyOpen = true;
  FReadOnly = true;
  return true;
}

void TRegistry::CloseKey() {
  FCurrentPath.clear();
  FKeyOpen = false;
  FReadOnly = false;
}

bool TRegistry::KeyExists(const std::string& Key) const {
  return Load(FFileName).HasKeyAtOrBelow(FullPath(Resolve(Key)));
}

bool TRegistry::CreateKey(const std::string& Key) {
  const std::string full = FullPath(Resolve(Key));
  if (Load(FFileName).HasKeyAtOrBelow(full)) return true;
  Modify(FFileName, [&](TRegDocument& doc) { doc.AddKey(full); });
  return true;
}

bool TRegistry::DeleteKey(const std::string& Key) {
  const std::string path = Resolve(Key);
  if (path.empty()) return false;  // a root key is never deleted
  const std::string full = FullPath(path);
  bool found = false;
  Modify(FFileName, [&](TRegDocument& doc) {
    std::erase_if(doc.Keys, [&](const TRegKey& k) {
      const bool below = IsAtOrBelow(k.Path, full);
      found = found || below;
      return below;
    });
  });
  return found;
}

std::vector<std::string> TRegistry::GetKeyNames() const {
  const std::string full = FullPath(FKeyOpen ? FCurrentPath : std::string());
  std::vector<std::string> names;
  for (const TRegKey& k : Load(FFileName).Keys) {
    if (k.Path.size() <= full.size() + 1 || !IsAtOrBelow(k.Path, full)) continue;
    const std::string rest = k.Path.substr(full.size() + 1);
    const std::string child = rest.substr(0, rest.find('\\'));
    bool seen = false;
    for (const std::string& n : names) seen = seen || SameTextAscii(n, child);
    if (!seen) names.push_back(child);
  }
  return names;
}

bool TRegistry::ValueExists(const std::string& Name) const {
  if (!FKeyOpen) return false;
  TRegDocument doc = Load(FFileName);
  TRegKey* key = doc.FindKey(FullPath(FCurrentPath));
  return key && key->Find(Name);
}

std::string TRegistry::ReadString(const std::string& Name) const {
  if (!FKeyOpen) return {};
  TRegDocument doc = Load(FFileName);
  TRegKey* key = doc.FindKey(FullPath(FCurrentPath));
  const TRegValue* value = key ? key->Find(Name) : nullptr;
  if (!value) return {};
  if (!value->IsString)
    throw Exception("Registry value \"" + Name + "\" of key " + key->Path + " in \"" + FFileName +
                    "\" is not a string");
  return value->Data;
}

void TRegistry::CheckWritable(const char* Operation) const {
  if (!FKeyOpen)
    throw Exception(std::string("Cannot ") + Operation + " a registry value: no key is open (" + FFileName + ")");
  if (FReadOnly)
    throw Exception(std::string("Cannot ") + Operation + " a registry value: key " + FullPath(FCurrentPath) +
                    " is open read-only (" + FFileName + ")");
}

void TRegistry::WriteString(const std::string& Name, const std::string& Value) {
  CheckWritable("write");
  const std::string full = FullPath(FCurrentPath);
  Modify(FFileName, [&](TRegDocument& doc) {
    TRegKey& key = doc.AddKey(full);
    if (TRegValue* v = key.Find(Name)) {
      v->IsString = true;
      v->Data = Value;
    } else {
      key.Values.push_back(TRegValue{Name, true, Value});
    }
  });
}

bool TRegistry::DeleteValue(const std::string& Name) {
  CheckWritable("delete");
  if (!ValueExists(Name)) return false;
  const std::string full = FullPath(FCurrentPath);
  bool found = false;
  Modify(FFileName, [&](TRegDocument& doc) {
    if (TRegKey* key = doc.FindKey(full))
      found = std::erase_if(key->Values, [&](const TRegValue& v) { return SameTextAscii(v.Name, Name); }) > 0;
  });
  return found;
}

std::vector<std::string> TRegistry::GetValueNames() const {
  std::vector<std::string> names;
  if (!FKeyOpen) return names;
  TRegDocument doc = Load(FFileName);
  if (TRegKey* key = doc.FindKey(FullPath(FCurrentPath)))
    for (const TRegValue& v : key->Values) names.push_back(v.Name);
  return names;
}

}  // namespace korvel
