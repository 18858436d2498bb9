/*
 * Tests a registry kept as a text file in the .reg export format: keys under a root, named string
 * values, and other value kinds carried through unchanged. A TRegistry is bound to one file, and
 * opening keys, reading and writing all go through it. The file already holds a write when
 * WriteString returns, so a second TRegistry or a copy of the file sees it. Cases cover a missing
 * file, UTF-16 exports, malformed files, concurrent writers and the lock file, file modes and
 * links, line breaks in strings, re-reading only after a change, and where the file lives.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/Registry.h"
#include "rtl/Exception.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Reading a missing file finds nothing and creates nothing; not even its folder appears.
TEST(Registry, MissingFileIsAnEmptyRegistry) {
  TempDir dir;
  TRegistry reg(dir.File("none/registry.reg"));
  EXPECT_FALSE(reg.OpenKeyReadOnly("Software\\Korvel"));
  EXPECT_FALSE(reg.OpenKey("Software\\Korvel", false));
  EXPECT_FALSE(reg.KeyExists("Software"));
  EXPECT_EQ(reg.ReadString("DesignerPath"), "");
  EXPECT_TRUE(reg.GetKeyNames().empty());
  EXPECT_FALSE(std::filesystem::exists(dir.File("none")));
}

TEST(Registry, WritesTheExportFormatAndReadsItBack) {
  TempDir dir;
  const std::string file = dir.File("cfg/registry.reg");
  {
    TRegistry reg(file);
    // Leading and trailing backslashes are dropped. The written header shows HKEY_CURRENT_USER as
    // the root used without SetRootKey.
    ASSERT_TRUE(reg.OpenKey("\\Software\\Korvel\\", true));
    reg.WriteString("DesignerPath", R"(C:\Tools "new"\Draftsmith.exe)");
    // The empty name is the default value, written as @.
    reg.WriteString("", "default");
    reg.WriteString("Second", "2");
    // Value names match without case. This write replaces the data but keeps the first spelling
    // and its place, as the expected text shows.
    reg.WriteString("designerpath", "/opt/draftsmith/Draftsmith.exe");  // same value, other case
    // Only the deepest key gets a section in the file, yet "Sub" is listed as a subkey name when
    // read back.
    ASSERT_TRUE(reg.CreateKey("Sub\\Deeper"));  // relative to the open key
  }
  // Lines end with CRLF, and each key's block ends with a blank line.
  EXPECT_EQ(ReadFile(file),
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\Korvel]\r\n"
            "\"DesignerPath\"=\"/opt/draftsmith/Draftsmith.exe\"\r\n"
            "@=\"default\"\r\n"
            "\"Second\"=\"2\"\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\Korvel\\Sub\\Deeper]\r\n\r\n");

  TRegistry reg(file);
  // Key paths also match without case.
  ASSERT_TRUE(reg.OpenKeyReadOnly("software\\KORVEL"));
  EXPECT_EQ(reg.ReadString("DesignerPath"), "/opt/draftsmith/Draftsmith.exe");
  EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"DesignerPath", "", "Second"}));
  EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"Sub"});
  EXPECT_THROW(reg.WriteString("X", "y"), Exception);  // read-only
  EXPECT_FALSE(reg.ValueExists("X"));

  ASSERT_TRUE(reg.OpenKey("\\Software\\Korvel", false));
  // Backslashes and quotes are escaped in the file; the second reader gets back the same text.
  reg.WriteString("Quoted", R"(a\"b\\c)");
  {
    TRegistry other(file);
    ASSERT_TRUE(other.OpenKeyReadOnly("Software\\Korvel"));
    EXPECT_EQ(other.ReadString("Quoted"), R"(a\"b\\c)");
  }
  EXPECT_TRUE(reg.DeleteValue("second"));
  // A second delete finds nothing and returns false.
  EXPECT_FALSE(reg.DeleteValue("Second"));
  EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"DesignerPath", "", "Quoted"}));

  // Keys live under a root, so the same path under HKEY_LOCAL_MACHINE does not exist.
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(reg.KeyExists("Software\\Korvel"));
  reg.SetRootKey(HKEY_CURRENT_USER);
  // Deleting a key takes its subkeys with it; afterwards not even "Software" is reported as
  // existing.
  EXPECT_TRUE(reg.DeleteKey("Software\\Korvel"));
  EXPECT_FALSE(reg.KeyExists("Software\\Korvel\\Sub\\Deeper"));
  EXPECT_FALSE(reg.KeyExists("Software"));
}

TEST(Registry, ReadsWindowsExportsAndKeepsOtherValueKinds) {
  TempDir dir;
  const std::string file = dir.File("export.reg");
  const std::string text =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "; exported\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts]\r\n"
      "\"Arial (TrueType)\"=\"arial.ttf\"\r\n"
      "\"Count\"=dword:00000002\r\n"
      "\"Blob\"=hex:01,02,\\\r\n  03,04\r\n\r\n"
      "[-HKEY_CURRENT_USER\\Software\\Gone]\r\n"
      "\"Ignored\"=\"x\"\r\n";
  // Windows writes these files as UTF-16 with a byte-order mark.
  std::string utf16 = "\xFF\xFE";
  // Each byte followed by a zero byte is UTF-16LE for this ASCII-only text.
  for (char c : text) utf16 += std::string{c, '\0'};
  WriteFile(file, utf16);

  TRegistry reg(file);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  // The export's own root is kept, so the key opens under HKEY_LOCAL_MACHINE.
  ASSERT_TRUE(reg.OpenKeyReadOnly("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"));
  EXPECT_EQ(reg.ReadString("Arial (TrueType)"), "arial.ttf");
  // The ";" line is skipped. The hex value continued with a trailing backslash and an indented
  // line counts as one value.
  EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"Arial (TrueType)", "Count", "Blob"}));
  // A dword value cannot be read as a string, so ReadString throws.
  EXPECT_THROW(reg.ReadString("Count"), Exception);
  reg.SetRootKey(HKEY_CURRENT_USER);
  // A "[-key]" section deletes rather than creates, and the value under it is not kept.
  EXPECT_FALSE(reg.KeyExists("Software\\Gone"));

  ASSERT_TRUE(reg.OpenKey("Software\\Korvel", true));
  reg.WriteString("DesignerPath", "/x");
  // The ASCII searches match, so the rewrite is single-byte text. It keeps the dword and joins the
  // hex data onto one line.
  const std::string rewritten = ReadFile(file);
  EXPECT_NE(rewritten.find("\"Count\"=dword:00000002\r\n"), std::string::npos) << rewritten;
  EXPECT_NE(rewritten.find("\"Blob\"=hex:01,02,03,04\r\n"), std::string::npos) << rewritten;
}

TEST(Registry, MalformedFileRaisesNamingFileAndLine) {
  TempDir dir;
  const std::string file = dir.File("bad.reg");
  struct Case {
    const char* text;
    const char* line;
  } cases[] = {
      {"not a registry\r\n", "line 1"},
      {"REGEDIT4\r\n\"Orphan\"=\"x\"\r\n", "line 2"},
      {"REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"Open=\"x\"\r\n", "line 3"},
      {"REGEDIT4\r\n[HKEY_CLASSES_ROOT\\A]\r\n", "line 2"},
  };
  for (const Case& c : cases) {
    WriteFile(file, c.text);
    TRegistry reg(file);
    try {
      // The constructor does not read the file; the error comes from OpenKey, the first use.
      reg.OpenKey("A", true);
      FAIL() << "no error for " << c.text;
    } catch (const Exception& e) {
      const std::string msg = e.what();
      EXPECT_NE(msg.find(file), std::string::npos) << msg;
      EXPECT_NE(msg.find(c.line), std::string::npos) << msg;
    }
    EXPECT_EQ(ReadFile(file), c.text);  // a file it cannot read is never overwritten
  }
}

// Each thread has its own TRegistry on the same file and its own key. Keeping all 4 × 15 = 60
// values needs each write to start from the file as the other writers left it.
TEST(Registry, ConcurrentWritersKeepEveryValueAndAWholeFile) {
  TempDir dir;
  const std::string file = dir.File("registry.reg");
  constexpr int kWriters = 4;
  constexpr int kValues = 15;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      TRegistry reg(file);
      reg.OpenKey("Software\\Korvel\\W" + std::to_string(w), true);
      for (int i = 0; i < kValues; ++i) reg.WriteString("V" + std::to_string(i), std::to_string(w * 100 + i));
    });
  for (auto& t : writers) t.join();

  TRegistry reg(file);
  for (int w = 0; w < kWriters; ++w) {
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Korvel\\W" + std::to_string(w)));
    for (int i = 0; i < kValues; ++i) EXPECT_EQ(reg.ReadString("V" + std::to_string(i)), std::to_string(w * 100 + i));
  }
  // Only the registry file and its lock file remain: no temporary files are left.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    ++files;
    (void)entry;
  }
  // Two entries: the registry and its lock file.
  EXPECT_EQ(files, 2);
}

TEST(Registry, NewFileIsPrivateAnExistingOneKeepsItsModeAndLinksAreKept) {
  TempDir dir;
  const std::string file = dir.File("registry.reg");
  auto write = [](const std::string& name, const std::string& value) {
    TRegistry reg(name);
    ASSERT_TRUE(reg.OpenKey("Software\\Korvel", true));
    reg.WriteString("DesignerPath", value);
  };
  auto mode = [](const std::string& name) { return std::filesystem::status(name).permissions(); };
  using std::filesystem::perms;
  write(file, "/a");
  // A newly created file is readable and writable by its owner only.
  EXPECT_EQ(mode(file), perms::owner_read | perms::owner_write);
  std::filesystem::permissions(file, perms::owner_read | perms::owner_write | perms::group_read);
  write(file, "/b");
  // A rewrite keeps the mode already set on an existing file.
  EXPECT_EQ(mode(file), perms::owner_read | perms::owner_write | perms::group_read);
  // A registry file reached through a link: the link stays, the file it names changes.
  std::filesystem::create_symlink("registry.reg", dir.File("link.reg"));
  // The link's target is relative, so it names registry.reg in the same folder.
  write(dir.File("link.reg"), "/c");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.reg")));
  TRegistry reg(file);
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Korvel"));
  EXPECT_EQ(reg.ReadString("DesignerPath"), "/c");
}

// A line break cannot stand in a quoted string of the file (each line is an entry):
// such a string is written in hex(1) form and read back whole, and a name with one is
// refused before anything is written.
TEST(Registry, LineBreaksInStringsAreWrittenInHexFormAndRefusedInNames) {
  TempDir dir;
  const std::string file = dir.File("registry.reg");
  // The value holds CRLF, a bare LF, quotes and non-ASCII letters. The 40 x's make the hex run
  // over continuation lines.
  const std::string text = "C:\\first line\r\nsecond \"line\"\nÜç " + std::string(40, 'x');
  {
    TRegistry reg(file);
    ASSERT_TRUE(reg.OpenKey("Software\\Korvel", true));
    reg.WriteString("Multi", text);
    reg.WriteString("After", "plain");
    EXPECT_THROW(reg.WriteString("bad\nname", "x"), Exception);
    EXPECT_THROW(reg.OpenKey("\\Software\\Line\nBreak", true), Exception);
  }
  const std::string written = ReadFile(file);
  // hex(1) data is the string in UTF-16LE: the first four characters give 43,00,3a,00,5c,00,66,00.
  EXPECT_NE(written.find("\"Multi\"=hex(1):43,00,3a,00,5c,00,66,00,"), std::string::npos) << written;
  EXPECT_NE(written.find("\r\n\"After\"=\"plain\"\r\n"), std::string::npos) << written;
  // The refused name and key left no trace in the file.
  EXPECT_EQ(written.find("bad"), std::string::npos);
  EXPECT_EQ(written.find("Line"), std::string::npos);
  // Only the lines of the format: the header, keys, values and their continuations.
  size_t start = 0;
  // Every line must end in CRLF, so the assert fails on a last line without one. Each line must
  // also be one of the format's line kinds, with no bare LF inside.
  while (start < written.size()) {
    const size_t end = written.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = written.substr(start, end - start);
    EXPECT_TRUE(line.empty() || line[0] == '[' || line[0] == '"' || line.rfind("  ", 0) == 0 ||
                line.rfind("Windows Registry", 0) == 0)
        << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
    start = end + 2;
  }
  // Another process reads it back (no cached content: a copy under another name).
  std::filesystem::copy_file(file, dir.File("copy.reg"));
  TRegistry copy(dir.File("copy.reg"));
  ASSERT_TRUE(copy.OpenKeyReadOnly("Software\\Korvel"));
  // CRLF, LF and the non-ASCII letters come back exactly.
  EXPECT_EQ(copy.ReadString("Multi"), text);
  EXPECT_EQ(copy.ReadString("After"), "plain");
  EXPECT_EQ(copy.GetValueNames(), (std::vector<std::string>{"Multi", "After"}));
}

// The file is read once and kept while it is unchanged: a content put in place with
// the same size and time is not seen; a real change (a new time or file) is.
TEST(Registry, ReadsTheFileOnceWhileItIsUnchanged) {
  TempDir dir;
  const std::string file = dir.File("registry.reg");
  WriteFile(file, "REGEDIT4\r\n[HKEY_CURRENT_USER\\K]\r\n\"V\"=\"1\"\r\n");
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  {
    TRegistry reg(file);
    ASSERT_TRUE(reg.OpenKeyReadOnly("K"));
    EXPECT_EQ(reg.ReadString("V"), "1");
  }
  {
    // One byte changes in place, so the size stays the same.
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(test::ReadFile(file).find("\"1\"") + 1));
    f.put('2');
  }
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  // Putting back the old access and modification times makes the file look unchanged.
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  TRegistry reg(file);
  ASSERT_TRUE(reg.OpenKeyReadOnly("K"));
  // A new TRegistry still reads "1", so the kept content outlived the first TRegistry.
  EXPECT_EQ(reg.ReadString("V"), "1");
  const struct timespec later[2] = {before.st_atim, {before.st_mtim.tv_sec + 1, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), later, 0), 0);
  // Moving the time on by one second is seen by the next read on the already open key, without
  // reopening it.
  EXPECT_EQ(reg.ReadString("V"), "2");
}

// Writers through a link and through the file's own name wait for the same lock.
TEST(Registry, WritersThroughALinkAndTheRealNameKeepEveryValue) {
  TempDir dir;
  const std::string file = dir.File("registry.reg");
  std::filesystem::create_directories(dir.File("links"));
  std::filesystem::create_symlink(file, dir.File("links/registry.reg"));
  constexpr int kValues = 20;
  std::vector<std::thread> writers;
  // Each thread's names start with its own path, so the two sets cannot overlap and 2 × 20 = 40
  // are expected.
  for (const std::string& name : {file, dir.File("links/registry.reg")})
    writers.emplace_back([name] {
      TRegistry reg(name);
      reg.OpenKey("Software\\Korvel", true);
      for (int i = 0; i < kValues; ++i) reg.WriteString(name + std::to_string(i), "x");
    });
  for (auto& t : writers) t.join();
  TRegistry reg(dir.File("links/registry.reg"));
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Korvel"));
  EXPECT_EQ(reg.GetValueNames().size(), 2u * kValues);
  // No lock file appears beside the link: the lock follows the file the link names, which is how
  // both writers met the same lock.
  EXPECT_FALSE(std::filesystem::exists(dir.File("links/registry.reg.lock")));
}

TEST(Registry, FileNameComesFromTheEnvironment) {
  {
    test::ScopedEnv reg("KORVEL_REGISTRY", "/tmp/x/reg.reg");
    // An explicit KORVEL_REGISTRY path is used as given.
    EXPECT_EQ(RegistryFileName(), "/tmp/x/reg.reg");
  }
  test::ScopedEnv reg("KORVEL_REGISTRY", nullptr);
  {
    test::ScopedEnv config("XDG_CONFIG_HOME", "/cfg");
    // Without it the file sits under XDG_CONFIG_HOME; with neither variable, under HOME/.config.
    EXPECT_EQ(RegistryFileName(), "/cfg/korvel/registry.reg");
  }
  test::ScopedEnv config("XDG_CONFIG_HOME", nullptr);
  test::ScopedEnv home("HOME", "/home/u");
  EXPECT_EQ(RegistryFileName(), "/home/u/.config/korvel/registry.reg");
}

}  // namespace
}  // namespace korvel
