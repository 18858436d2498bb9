#pragma once

// A registry of keys and string values under HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE,
// kept in one text file in the Windows registry export format:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Korvel]
//   "DesignerPath"="C:\\Tools\\Draftsmith.exe"
//
// The file is named by the environment variable KORVEL_REGISTRY, else it is
// "korvel/registry.reg" under the user's configuration folder ($XDG_CONFIG_HOME, else
// ~/.config). A missing file is an empty registry. Files exported by Windows (UTF-16
// with a byte-order mark) are read as well; this code writes UTF-8.
//
// The file is read once and its parsed content shared by every TRegistry of the
// process; each operation checks the file's identity, size and modification time and
// reads it again only when it changed, so changes made by other processes are seen.
// A change reads, modifies and rewrites the file under an exclusive lock on a lock file
// beside the real file, after links ("<file>.lock"), and the new content goes to a
// temporary file that is then renamed over the old one: concurrent writers, also
// through links, neither lose each other's changes nor leave a partly written file.
// Key and value names compare ignoring the case of ASCII letters, as on Windows.
// A string that holds a line break (or another control character but tab) is written
// in the format's hex(1) form and read back as the same string; a key or value name
// with a line break is refused. Values of other kinds (dword:, hex:) are kept as they
// are written and listed by name, but are not read as strings.

#include <cstdint>
#include <string>
#include <vector>

namespace korvel {

enum TRootKey : uint8_t { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };

// The registry file used when none is given: KORVEL_REGISTRY, else the default under
// the user's configuration folder ("" when neither that nor HOME is known).
std::string RegistryFileName();

class TRegistry {
 public:
  // The registry in RegistryFileName(), root HKEY_CURRENT_USER, no key open.
  TRegistry();
  explicit TRegistry(std::string FileName);

  const std::string& FileName() const { return FFileName; }
  TRootKey RootKey() const { return FRootKey; }
  // Closes the open key.
  void SetRootKey(TRootKey Value);

  // Key paths are relative to the root key when they begin with "\" or when no key is
  // open, else relative to the open key.
  //
  // Opens a key for reading and writing; a missing key is created when CanCreate is
  // set (which writes the file), else the result is false and nothing is open.
  bool OpenKey(const std::string& Key, bool CanCreate);
  // Opens an existing key for reading only; false when it does not exist.
  bool OpenKeyReadOnly(const std::string& Key);
  void CloseKey();
  // The open key's path below the root ("" when none is open).
  const std::string& CurrentPath() const { return FCurrentPath; }
  bool HasCurrentKey() const { return FKeyOpen; }
  bool ReadOnly() const { return FReadOnly; }

  // True when the key or any key below it is in the file.
  bool KeyExists(const std::string& Key) const;
  // Creates the key (and writes the file); true when it exists afterwards.
  bool CreateKey(const std::string& Key);
  // Removes the key with its values and every key below it; false when there was none.
  bool DeleteKey(const std::string& Key);
  // The names of the keys directly below the open key, in file order.
  std::vector<std::string> GetKeyNames() const;

  // Values of the open key. "" names the key's default value.
  bool ValueExists(const std::string& Name) const;
  // The text of a string value; "" when the value does not exist. Raises Exception for
  // a value of another kind.
  std::string ReadString(const std::string& Name) const;
  // Raises Exception when no key is open or it was opened read-only, or the file
  // cannot be written (each message names the registry file).
  void WriteString(const std::string& Name, const std::string& Value);
  // False when the value did not exist. Raises as WriteString.
  bool DeleteValue(const std::string& Name);
  // The value names of the open key, in file order.
  std::vector<std::string> GetValueNames() const;

 private:
  std::string Resolve(const std::string& Key) const;
  std::string FullPath(const std::string& Path) const;
  void CheckWritable(const char* Operation) const;

  std::string FFileName;
  TRootKey FRootKey = HKEY_CURRENT_USER;
  std::string FCurrentPath;
  bool FKeyOpen = false;
  bool FReadOnly = false;
};

}  // namespace korvel
