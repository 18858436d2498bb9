// korvel-setup without its window, run as a program that sits inside a temporary
// distribution: detection lines, install then uninstall round-tripping the registry
// file and the IDE's folders, narrowing by version and platform, and the command line's
// errors.

#include <gtest/gtest.h>

#include <filesystem>

#include "installer/TrialFixture.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using test::TrialMachine;

class SetupCliTest : public ::testing::Test {
 protected:
  // The program two folders below the distribution root, as shipped in a sub-folder.
  void SetUp() override {
    // The copy sits in dist/tools/bin, two folders below the distribution root, so the program
    // must walk upward to find that root. A copy outside the distribution fails this search, which
    // OutsideADistributionAndWrongCommandLines relies on.
    fs::create_directories(m.Dir.File("dist/tools/bin"));
    exe = m.Dir.File("dist/tools/bin/korvel-setup");
    // KORVEL_SETUP_BIN names the program under test. Each test works on its own copy at exe.
    fs::copy_file(KORVEL_SETUP_BIN, exe);
  }
  test::ProcessResult Run(std::vector<std::string> args) {
    // The program path becomes the first argument, so callers pass only the options.
    args.insert(args.begin(), exe);
    return test::RunProcess(args);
  }
  // This splits on '\n' and keeps empty lines, which stand for the blank separators in the
  // expected logs. Text after the last newline is dropped. For example, "a\n\nb" gives {"a", ""}.
  static std::vector<std::string> Lines(const std::string& out) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
      lines.push_back(out.substr(start, nl - start));
    return lines;
  }

  TrialMachine m;
  std::string exe;
};

// The first line names the distribution root that was found. Then one line follows per known
// version, in BDS order, with "-" when no platform is available. In this fixture D11 is absent,
// and D12 and D13 are installed with files but not registered.
TEST_F(SetupCliTest, DetectPrintsOneLinePerVersion) {
  const test::ProcessResult r = Run({"--detect"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(Lines(r.Out),
            (std::vector<std::string>{
                "Files: " + m.Dist,
                "Delphi 11 Alexandria  (BDS 22.0): installed no, files no, registered no, platforms -",
                "Delphi 12 Athens  (BDS 23.0): installed yes, files yes, registered no, platforms Win32,Android64",
                "Delphi 13 Florence  (BDS 37.0): installed yes, files yes, registered no, platforms Win32",
            }));
}

TEST_F(SetupCliTest, InstallThenUninstallRoundTrips) {
  const std::string regBefore = test::ReadFile(m.Dir.File("registry.reg"));
  const std::vector<std::string> treeBefore = m.PublicTree();

  // Each version's block has six lines: header, "BPL copied", "Package registered", "Search Path
  // updated", the "INSTALL COMPLETE" line and a blank line. Two blocks plus the two closing lines
  // give 14, with D13's block starting at index 6.
  const test::ProcessResult in = Run({"--install", "--yes"});
  ASSERT_EQ(in.ExitCode, 0) << in.Out << in.Err;
  const std::vector<std::string> log = Lines(in.Out);
  ASSERT_EQ(log.size(), 14u) << in.Out;
  EXPECT_EQ(log[0], "Installing into Delphi 12 Athens (trial / DCU)...");
  EXPECT_EQ(log[3], "  Search Path updated (2 platform(s)).");
  EXPECT_EQ(log[6], "Installing into Delphi 13 Florence (trial / DCU)...");
  EXPECT_EQ(log[9], "  Search Path updated (1 platform(s)).");
  EXPECT_EQ(log[12], "Finished: 2 version(s) processed.");
  EXPECT_EQ(log[13], "Restart Delphi for the changes to take effect.");
  // Existing entries keep their order, and the distribution's D13/Win32 folder is appended last.
  EXPECT_EQ(m.ReadValue("37.0\\Library\\Win32", "Search Path"),
            "$(BDSLIB)/$(Platform)/release;/opt/other/lib;" + m.Dist + "/D13/Win32");
  EXPECT_EQ(test::ReadFile(m.Common("37.0") + "/Bpl/KorvelLib.bpl"), "bpl-13");
  // The registration is read back from the registry file by a fresh detect run.
  EXPECT_NE(Run({"--detect"}).Out.find("(BDS 23.0): installed yes, files yes, registered yes"), std::string::npos);

  const test::ProcessResult out = Run({"--uninstall", "--yes"});
  ASSERT_EQ(out.ExitCode, 0) << out.Out << out.Err;
  // Uninstall's block is the header, the registration line, then the cleaning line, which counts
  // both D12 platforms.
  EXPECT_EQ(Lines(out.Out).at(2), "  Search Path cleaned (2 platform(s)).");
  // The round trip leaves the registry file byte for byte as before, and leaves the public folders
  // as they were.
  EXPECT_EQ(test::ReadFile(m.Dir.File("registry.reg")), regBefore);
  EXPECT_EQ(m.PublicTree(), treeBefore);
}

// A registry that can be read but not written (its lock file cannot be made): each
// version reports why and the next one is still tried; the closing lines follow.
TEST_F(SetupCliTest, ARegistryThatCannotBeWrittenFailsEachVersionAndTheRunGoesOn) {
  const std::string lock = m.Dir.File("registry.reg.lock");
  // Any existing lock file is removed first, so that a directory can take its path. The registry
  // file itself stays readable, so detection still works.
  fs::remove(lock);
  fs::create_directories(lock);
  const std::string why = "Cannot lock registry file \"" + m.Dir.File("registry.reg") + "\": Is a directory";
  const test::ProcessResult in = Run({"--install", "--yes"});
  // Errors from the engine go to standard output, not standard error. Exit code 1 marks that at
  // least one version failed. The copy runs before registration, so "BPL copied" precedes each
  // error, and "Finished" counts only versions that succeeded.
  EXPECT_EQ(in.ExitCode, 1);
  EXPECT_EQ(in.Err, "");
  EXPECT_EQ(Lines(in.Out), (std::vector<std::string>{
                               "Installing into Delphi 12 Athens (trial / DCU)...",
                               "  BPL copied: " + m.Common("23.0") + "/Bpl/KorvelLib.bpl",
                               "  ERROR: could not register the package: " + why,
                               "",
                               "Installing into Delphi 13 Florence (trial / DCU)...",
                               "  BPL copied: " + m.Common("37.0") + "/Bpl/KorvelLib.bpl",
                               "  ERROR: could not register the package: " + why,
                               "",
                               "Finished: 0 version(s) processed.",
                               "Restart Delphi for the changes to take effect.",
                           }));

  // Installed with a working registry, then removed while it cannot be written: the
  // copied package goes all the same, and the failure is told.
  fs::remove(lock);
  // With the lock path free, the D13 install succeeds. The lock path is then cleared again before
  // the blocking directory is recreated.
  ASSERT_EQ(Run({"--install", "--yes", "--version", "D13"}).ExitCode, 0);
  fs::remove(lock);
  fs::create_directories(lock);
  // Registration removal and search-path cleaning fail and are logged separately. Removing the
  // copied BPL still happens, as the check on the last line shows.
  const test::ProcessResult out = Run({"--uninstall", "--yes", "--version", "D13"});
  EXPECT_EQ(out.ExitCode, 1);
  EXPECT_EQ(Lines(out.Out), (std::vector<std::string>{
                                "Uninstalling from Delphi 13 Florence...",
                                "  ERROR: could not remove the package registration: " + why,
                                "  ERROR: could not clean the Search Path (Win32): " + why,
                                "",
                                "Finished: 0 version(s) processed.",
                                "Restart Delphi for the changes to take effect.",
                            }));
  EXPECT_FALSE(fs::exists(m.Common("37.0") + "/Bpl/KorvelLib.bpl"));
}

TEST_F(SetupCliTest, NarrowedByVersionAndPlatform) {
  // Here a version is picked by its BDS number and a platform by a lower-case name. Only Android64
  // gets the D12 folder, Win32 keeps its list, and D13 is not touched.
  const test::ProcessResult r = Run({"--install", "--version", "23.0", "--platform", "android64", "--yes"});
  ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  EXPECT_EQ(Lines(r.Out).at(3), "  Search Path updated (1 platform(s)).");
  EXPECT_EQ(m.ReadValue("23.0\\Library\\Win32", "Search Path"), "$(BDSLIB)/$(Platform)/release;/opt/other/lib");
  EXPECT_EQ(m.ReadValue("23.0\\Library\\Android64", "Search Path"),
            "$(BDSLIB)/$(Platform)/release;" + m.Dist + "/D12/Android64");
  EXPECT_FALSE(fs::exists(m.Common("37.0") + "/Bpl/KorvelLib.bpl"));

  // A platform the version does not ship leaves nothing selected: the engine refuses.
  const test::ProcessResult none = Run({"--install", "--version", "D13", "--platform", "Android64", "--yes"});
  EXPECT_EQ(none.ExitCode, 1);
  EXPECT_EQ(Lines(none.Out).at(1), "  ERROR: no platform selected.");

  // A version that is not installed is named on standard error.
  const test::ProcessResult d11 = Run({"--uninstall", "--version", "22.0", "--yes"});
  EXPECT_EQ(d11.ExitCode, 1);
  EXPECT_EQ(d11.Err, "korvel-setup: Delphi 11 Alexandria: not installed on this machine\n");
  EXPECT_EQ(Lines(d11.Out).at(0), "Nothing was processed (no eligible version selected).");
}

TEST_F(SetupCliTest, OutsideADistributionAndWrongCommandLines) {
  const std::string lone = m.Dir.File("elsewhere/korvel-setup");
  fs::create_directories(m.Dir.File("elsewhere"));
  // This lone copy is run directly, not through Run, so it has no distribution above it. Both
  // modes stop before touching the registry, as the check after the loop confirms.
  fs::copy_file(exe, lone);
  const std::string regBefore = test::ReadFile(m.Dir.File("registry.reg"));
  for (const char* mode : {"--install", "--uninstall"}) {
    const test::ProcessResult r = test::RunProcess({lone, mode, "--yes"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(Lines(r.Out), (std::vector<std::string>{"ERROR: could not locate the trial files (Dist root).",
                                                      "Keep this installer inside the distribution folder (next to the",
                                                      "D12 / D13 sub-folders)."}));
  }
  EXPECT_EQ(test::ReadFile(m.Dir.File("registry.reg")), regBefore);

  // The cases are: two modes at once, an unknown version, an unsupported platform, --yes with
  // --detect, --platform with --uninstall, --version without a value, and an unknown option. Each
  // must exit with 2, print nothing on standard output, and put a message on standard error.
  const std::vector<std::vector<std::string>> wrong = {
      {"--install", "--uninstall"}, {"--install", "--version", "24.0"}, {"--install", "--platform", "Linux64"},
      {"--detect", "--yes"},        {"--uninstall", "--platform", "Win32"}, {"--version"}, {"--frobnicate"}};
  for (const auto& args : wrong) {
    const test::ProcessResult r = Run(args);
    EXPECT_EQ(r.ExitCode, 2) << args[0];
    // rfind with start position 0 matches only at the beginning, so this is a prefix test.
    EXPECT_EQ(r.Err.rfind("korvel-setup: ", 0), 0u) << r.Err;
    EXPECT_TRUE(r.Out.empty());
  }
}

TEST_F(SetupCliTest, UnreadableRegistryNamesTheFile) {
  // The third line opens a key without its closing "]". Both --detect and --install report the
  // file and line on standard error and exit with 1.
  test::WriteFile(m.Dir.File("registry.reg"), "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\n");
  for (const char* mode : {"--detect", "--install"}) {
    const test::ProcessResult r = Run({mode});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Err, "korvel-setup: Registry file \"" + m.Dir.File("registry.reg") +
                         "\", line 3: key line without \"]\"\n");
  }
}

}  // namespace
}  // namespace korvel
