#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/Registry.h"
#include "rtl/Exception.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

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
    ASSERT_TRUE(reg.OpenKey("\\Software\\Korvel\\", true));
    reg.WriteString("DesignerPath", R"(C:\Tools "new"\Draftsmith.exe)");
    reg.WriteString("", "default");
    reg.WriteString("Second", "2");
    reg.WriteString("designerpath", "/opt/draftsmith/Draftsmith.exe");  // same value, other case
    ASSERT_TRUE(reg.CreateKey("Sub\\Deeper"));  // relative to the open key
  }
  EXPECT_EQ(ReadFile(file),
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\Korvel]\r\n"
            "\"DesignerPath\"=\"/opt/draftsmith/Draftsmith.exe\"\r\n"
            "@=\"default\"\r\n"
            "\"Second\"=\"2\"\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\Korvel\\Sub\\Deeper]\r\n\r\n");

  TRegistry reg(file);
  ASSERT_TRUE(reg.OpenKeyReadOnly("software\\KORVEL"));
  EXPECT_EQ(reg.ReadString("DesignerPath"), "/opt/draftsmith/Draftsmith.exe");
  EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"DesignerPath", "", "Second"}));
  EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"Sub"});
  EXPECT_THROW(reg.WriteString("X", "y"), Exception);  // read-only
  EXPECT_FALSE(reg.ValueExists("X"));

  ASSERT_TRUE(reg.OpenKey("\\Software\\Korvel", false));
  reg.WriteString("Quoted", R"(a\"b\\c)");
  {
    TRegistry other(file);
    ASSERT_TRUE(other.OpenKeyReadOnly("Software\\Korvel"));
    EXPECT_EQ(other.ReadString("Quoted"), R"(a\"b\\c)");
  }
  EXPECT_TRUE(reg.DeleteValue("second"));
  EXPECT_FALSE(reg.DeleteValue("Second"));
  EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"DesignerPath", "", "Quoted"}));

  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(reg.KeyExists("Software\\Korvel"));
  reg.SetRootKey(HKEY_CURRENT_USER);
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
  for (char c : text) utf16 += std::string{c, '\0'};
  WriteFile(file, utf16);

  TRegistry reg(file);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKeyReadOnly("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"));
  EXPECT_EQ(reg.ReadString("Arial (TrueType)"), "arial.ttf");
  EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"Arial (TrueType)", "Count", "Blob"}));
  EXPECT_THROW(reg.ReadString("Count"), Exception);
  reg.SetRootKey(HKEY_CURRENT_USER);
  EXPECT_FALSE(reg.KeyExists("Software\\Gone"));

  ASSERT_TRUE(reg.OpenKey("Software\\Korvel", true));
  reg.WriteString("DesignerPath", "/x");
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
  EXPECT_EQ(mode(file), perms::owner_read | perms::owner_write);
  std::filesystem::permissions(file, perms::owner_read | perms::owner_write | perms::group_read);
  write(file, "/b");
  EXPECT_EQ(mode(file), perms::owner_read | perms::owner_write | perms::group_read);
  // A registry file reached through a link: the link stays, the file it names changes.
  std::filesystem::create_symlink("registry.reg", dir.File("link.reg"));
  write(dir.File("link.reg"), "/c");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.reg")));
  TRegistry reg(file);
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Korvel"));
  EXPECT_EQ(reg.ReadString("DesignerPath"), "/c");
}

TEST(Registry, FileNameComesFromTheEnvironment) {
  {
    test::ScopedEnv reg("KORVEL_REGISTRY", "/tmp/x/reg.reg");
    EXPECT_EQ(RegistryFileName(), "/tmp/x/reg.reg");
  }
  test::ScopedEnv reg("KORVEL_REGISTRY", nullptr);
  {
    test::ScopedEnv config("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(RegistryFileName(), "/cfg/korvel/registry.reg");
  }
  test::ScopedEnv config("XDG_CONFIG_HOME", nullptr);
  test::ScopedEnv home("HOME", "/home/u");
  EXPECT_EQ(RegistryFileName(), "/home/u/.config/korvel/registry.reg");
}

}  // namespace
}  // namespace korvel
