#include "platform/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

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

// Names compare ignoring the case of ASCII letters: the upper-case form is the key of
// the look-up tables.
std::string NameKey(std::string_view Name) { return UpperAscii(std::string(Name)); }

struct TRegKey {
  std::string Path;  // full path, e.g. HKEY_CURRENT_USER\Software\Korvel
  std::vector<TRegValue> Values;
  std::unordered_map<std::string, size_t> ValueIndex;  // NameKey(name) -> position in Values

  TRegValue* Find(const std::string& Name) {
    const auto it = ValueIndex.find(NameKey(Name));
    return it == ValueIndex.end() ? nullptr : &Values[it->second];
  }
  const TRegValue* Find(const std::string& Name) const { return const_cast<TRegKey*>(this)->Find(Name); }
  // Replaces the value of that name (keeping the name's spelling unless told to take
  // the new one), or adds it at the end.
  void Set(TRegValue Value, bool TakeName = false) {
    if (TRegValue* old = Find(Value.Name)) {
      if (!TakeName) Value.Name = std::move(old->Name);
      *old = std::move(Value);
      return;
    }
    ValueIndex.emplace(NameKey(Value.Name), Values.size());
    Values.push_back(std::move(Value));
  }
  bool Remove(const std::string& Name) {
    const auto it = ValueIndex.find(NameKey(Name));
    if (it == ValueIndex.end()) return false;
    Values.erase(Values.begin() + static_cast<std::ptrdiff_t>(it->second));
    ValueIndex.clear();
    for (size_t i = 0; i < Values.size(); ++i) ValueIndex.emplace(NameKey(Values[i].Name), i);
    return true;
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

// The parsed registry file. Keys and values are found through hash tables, so that
// reading and changing a file of many keys takes time in proportion to its size.
class TRegDocument {
 public:
  std::vector<TRegKey> Keys;

  TRegKey* FindKey(const std::string& Path) {
    const auto it = FKeyIndex.find(NameKey(Path));
    return it == FKeyIndex.end() ? nullptr : &Keys[it->second];
  }
  const TRegKey* FindKey(const std::string& Path) const { return const_cast<TRegDocument*>(this)->FindKey(Path); }
  TRegKey& AddKey(const std::string& Path) {
    if (TRegKey* k = FindKey(Path)) return *k;
    FKeyIndex.emplace(NameKey(Path), Keys.size());
    Keys.push_back(TRegKey{Path, {}, {}});
    return Keys.back();
  }
  bool HasKeyAtOrBelow(const std::string& Path) const {
    if (FindKey(Path)) return true;
    for (const TRegKey& k : Keys)
      if (IsAtOrBelow(k.Path, Path)) return true;
    return false;
  }
  // Removes the key and every key below it; false when there was none.
  bool RemoveKeysAtOrBelow(const std::string& Path) {
    const size_t before = Keys.size();
    std::erase_if(Keys, [&](const TRegKey& k) { return IsAtOrBelow(k.Path, Path); });
    if (Keys.size() == before) return false;
    FKeyIndex.clear();
    for (size_t i = 0; i < Keys.size(); ++i) FKeyIndex.emplace(NameKey(Keys[i].Path), i);
    return true;
  }

  static TRegDocument Parse(std::string_view Bytes, const std::string& FileName);
  std::string Format() const;

 private:
  std::unordered_map<std::string, size_t> FKeyIndex;  // NameKey(path) -> position in Keys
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

// A string value that holds a line break or another control character is written as
// the export format writes such data, in hex(1) form: the bytes of its UTF-16LE text
// and a terminating zero, two hex digits each, separated by commas and wrapped with a
// trailing backslash. A quoted string could not hold it, since every line of the file
// is an entry of its own.
bool NeedsHexForm(std::string_view Text) {
  for (char c : Text)
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') return true;
  return false;
}

std::string HexString(const std::string& Text, size_t NameLength) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out = "hex(1):";
  size_t column = NameLength + 1 + out.size();
  auto put = [&](unsigned char b, bool last) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
    column += 2;
    if (last) return;
    out += ',';
    ++column;
    if (column > 76) {
      out += "\\\r\n  ";
      column = 2;
    }
  };
  std::u16string units = Utf8ToUtf16(Text);
  units += u'\0';
  for (size_t i = 0; i < units.size(); ++i) {
    put(static_cast<unsigned char>(units[i] & 0xFF), false);
    put(static_cast<unsigned char>(units[i] >> 8), i + 1 == units.size());
  }
  return out;
}

// The text of hex(1) data (bytes as written after "hex(1):", without line breaks);
// false when it is not a list of two-digit hex bytes.
bool ReadHexString(std::string_view Data, std::string& Text) {
  std::u16string units;
  int low = -1;
  size_t i = 0;
  while (i < Data.size()) {
    while (i < Data.size() && (Data[i] == ' ' || Data[i] == '\t')) ++i;
    if (i == Data.size()) break;
    if (i + 1 >= Data.size() || !std::isxdigit(static_cast<unsigned char>(Data[i])) ||
        !std::isxdigit(static_cast<unsigned char>(Data[i + 1])))
      return false;
    const int b = std::stoi(std::string(Data.substr(i, 2)), nullptr, 16);
    i += 2;
    while (i < Data.size() && (Data[i] == ' ' || Data[i] == '\t')) ++i;
    if (i < Data.size() && Data[i++] != ',') return false;
    if (low < 0) {
      low = b;
    } else {
      units += static_cast<char16_t>(low | (b << 8));
      low = -1;
    }
  }
  while (!units.empty() && units.back() == u'\0') units.pop_back();
  Text = Utf16ToUtf8(units);
  return true;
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
      // A string held in hex form is a string.
      if (value.Data.size() > 7 && SameTextAscii(std::string_view(value.Data).substr(0, 7), "hex(1):")) {
        std::string text;
        if (!ReadHexString(std::string_view(value.Data).substr(7), text))
          throw fail(n, "hex(1) value that is not a list of hex bytes");
        value.IsString = true;
        value.Data = std::move(text);
      }
    }
    current->Set(std::move(value), /*TakeName=*/true);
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
      if (!v.IsString)
        out += v.Data;
      else if (NeedsHexForm(v.Data))
        out += HexString(v.Data, v.Name.empty() ? 1 : Quote(v.Name).size());
      else
        out += Quote(v.Data);
      out += "\r\n";
    }
    out += "\r\n";
  }
  return out;
}

std::string ErrnoText() { return std::strerror(errno); }

// The file a registry name leads to: symbolic links at its end followed (a bounded
// number of them) and the folder made canonical, so that every way of naming one file
// gives the same name (for its lock and its cached content).
std::string RealFileName(const std::string& FileName) {
  namespace fs = std::filesystem;
  fs::path current = fs::absolute(FileName);
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(current, ec))) break;
    const fs::path next = fs::read_symlink(current, ec);
    if (ec) break;
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  std::error_code ec;
  const fs::path folder = fs::weakly_canonical(current.parent_path(), ec);
  return ((ec ? current.parent_path() : folder) / current.filename()).string();
}

// What tells one content of a file from another: a change writes a new file (a new
// inode) or changes its size or modification time.
struct TFileStamp {
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  struct timespec Modified {};
  bool operator==(const TFileStamp& o) const {
    return Device == o.Device && Inode == o.Inode && Size == o.Size && Modified.tv_sec == o.Modified.tv_sec &&
           Modified.tv_nsec == o.Modified.tv_nsec;
  }
};

bool StampOf(const std::string& RealName, TFileStamp& Stamp) {
  struct stat st {};
  if (::stat(RealName.c_str(), &st) != 0) return false;
  Stamp = TFileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
  return true;
}

// The parsed content of each registry file, shared by every TRegistry of the process:
// a file is read again only when its stamp shows that it changed, so a run reads it
// once however many keys and values it asks for.
struct TCachedDocument {
  TFileStamp Stamp;
  std::shared_ptr<const TRegDocument> Doc;
};
std::mutex gCacheMutex;
std::map<std::string, TCachedDocument>& Cache() {
  static std::map<std::string, TCachedDocument> cache;
  return cache;
}

std::shared_ptr<const TRegDocument> Load(const std::string& FileName) {
  static const auto kEmpty = std::make_shared<const TRegDocument>();
  if (FileName.empty()) return kEmpty;
  const std::string real = RealFileName(FileName);
  TFileStamp stamp;
  if (!StampOf(real, stamp)) return kEmpty;
  {
    std::lock_guard<std::mutex> lock(gCacheMutex);
    const auto it = Cache().find(real);
    if (it != Cache().end() && it->second.Stamp == stamp) return it->second.Doc;
  }
  auto doc = std::make_shared<const TRegDocument>(TRegDocument::Parse(ReadFileBytes(FileName), FileName));
  // Kept only when the file did not change while it was read.
  TFileStamp after;
  if (StampOf(real, after) && after == stamp) {
    std::lock_guard<std::mutex> lock(gCacheMutex);
    Cache()[real] = TCachedDocument{stamp, doc};
  }
  return doc;
}

// Exclusive lock for one read-modify-write of the registry file, on "<file>.lock"
// beside the real file, so that writers through a link and through the file's own
// name wait for each other.
class TWriteLock {
 public:
  explicit TWriteLock(const std::string& FileName) {
    const std::string lockName = RealFileName(FileName) + ".lock";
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
// user. The written content becomes the cached one.
void Save(const std::string& FileName, TRegDocument Doc) {
  TAtomicFile file(FileName, 0600);
  file.Write(Doc.Format());
  file.Sync();
  file.Commit();
  const std::string real = RealFileName(FileName);
  TFileStamp stamp;
  std::lock_guard<std::mutex> lock(gCacheMutex);
  if (StampOf(real, stamp))
    Cache()[real] = TCachedDocument{stamp, std::make_shared<const TRegDocument>(std::move(Doc))};
  else
    Cache().erase(real);
}

// Runs one change of the registry file under the write lock.
void Modify(const std::string& FileName, const std::function<void(TRegDocument&)>& Change) {
  if (FileName.empty())
    throw Exception("No registry file: set KORVEL_REGISTRY or HOME so that the registry can be written");
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(FileName).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  TWriteLock lock(FileName);
  TRegDocument doc = *Load(FileName);
  Change(doc);
  Save(FileName, std::move(doc));
}

// A name the file format cannot hold: a key or value name is one line of the file.
void CheckName(const std::string& Name, const char* What, const std::string& FileName) {
  if (Name.find_first_of("\r\n") != std::string::npos)
    throw Exception(std::string("Registry ") + What + " \"" + Name + "\" holds a line break, which a registry file (" +
                    FileName + ") cannot keep in a name");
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
  if (!Load(FFileName)->HasKeyAtOrBelow(full)) {
    if (!CanCreate) return false;
    CheckName(full, "key", FFileName);
    Modify(FFileName, [&](TRegDocument& doc) { doc.AddKey(full); });
  }
  FCurrentPath = path;
  FKeyOpen = true;
  FReadOnly = false;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& Key) {
  const std::string path = Resolve(Key);
  if (!Load(FFileName)->HasKeyAtOrBelow(FullPath(path))) return false;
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
  return Load(FFileName)->HasKeyAtOrBelow(FullPath(Resolve(Key)));
}

bool TRegistry::CreateKey(const std::string& Key) {
  const std::string full = FullPath(Resolve(Key));
  if (Load(FFileName)->HasKeyAtOrBelow(full)) return true;
  CheckName(full, "key", FFileName);
  Modify(FFileName, [&](TRegDocument& doc) { doc.AddKey(full); });
  return true;
}

bool TRegistry::DeleteKey(const std::string& Key) {
  const std::string path = Resolve(Key);
  if (path.empty()) return false;  // a root key is never deleted
  const std::string full = FullPath(path);
  bool found = false;
  Modify(FFileName, [&](TRegDocument& doc) { found = doc.RemoveKeysAtOrBelow(full); });
  return found;
}

std::vector<std::string> TRegistry::GetKeyNames() const {
  const std::string full = FullPath(FKeyOpen ? FCurrentPath : std::string());
  std::vector<std::string> names;
  std::unordered_map<std::string, bool> seen;
  for (const TRegKey& k : Load(FFileName)->Keys) {
    if (k.Path.size() <= full.size() + 1 || !IsAtOrBelow(k.Path, full)) continue;
    const std::string rest = k.Path.substr(full.size() + 1);
    std::string child = rest.substr(0, rest.find('\\'));
    if (seen.emplace(NameKey(child), true).second) names.push_back(std::move(child));
  }
  return names;
}

bool TRegistry::ValueExists(const std::string& Name) const {
  if (!FKeyOpen) return false;
  const auto doc = Load(FFileName);
  const TRegKey* key = doc->FindKey(FullPath(FCurrentPath));
  return key && key->Find(Name);
}

std::string TRegistry::ReadString(const std::string& Name) const {
  if (!FKeyOpen) return {};
  const auto doc = Load(FFileName);
  const TRegKey* key = doc->FindKey(FullPath(FCurrentPath));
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
  CheckName(Name, "value name", FFileName);
  const std::string full = FullPath(FCurrentPath);
  Modify(FFileName, [&](TRegDocument& doc) { doc.AddKey(full).Set(TRegValue{Name, true, Value}); });
}

bool TRegistry::DeleteValue(const std::string& Name) {
  CheckWritable("delete");
  if (!ValueExists(Name)) return false;
  const std::string full = FullPath(FCurrentPath);
  bool found = false;
  Modify(FFileName, [&](TRegDocument& doc) {
    if (TRegKey* key = doc.FindKey(full)) found = key->Remove(Name);
  });
  return found;
}

std::vector<std::string> TRegistry::GetValueNames() const {
  std::vector<std::string> names;
  if (!FKeyOpen) return names;
  const auto doc = Load(FFileName);
  if (const TRegKey* key = doc->FindKey(FullPath(FCurrentPath)))
    for (const TRegValue& v : key->Values) names.push_back(v.Name);
  return names;
}

}  // namespace korvel
