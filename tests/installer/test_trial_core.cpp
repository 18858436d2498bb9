// The installation engine against a temporary registry file and distribution tree:
// detection, the exact log of installing and uninstalling, the round trip, failed
// copies, search-path list editing, the distribution lookup and the running-IDE test.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "installer/TrialFixture.h"
#include "installer/uTrialCore.h"

// posix_spawn below passes this environment on to the child.
extern char** environ;

namespace korvel {
namespace {

namespace fs = std::filesystem;
using test::TrialMachine;

class TrialCoreTest : public ::testing::Test {
 protected:
  // Every engine made here appends to the same log, so lines from several runs pile up until
  // log.clear().
  TInstallEngine Engine(const std::string& root) {
    return TInstallEngine(root, [this](const std::string& line) { log.push_back(line); });
  }
  // The list holds pointers, and the values are a snapshot. After installing, Detect must run
  // again to see a new registration state.
  TDelphiInfoList Detect(const std::string& root) {
    TDelphiInfoList list;
    Engine(root).Detect(list);
    return list;
  }

  TrialMachine m;
  std::vector<std::string> log;
};

TEST_F(TrialCoreTest, DetectDescribesEveryVersion) {
  // Delphi 13: a registration under another folder, and no Android units.
  {
    TRegistry reg;
    // The registration uses another folder and different letter case, yet D13 counts as
    // registered. The package therefore seems to be recognised by its file name alone, in any
    // case.
    reg.OpenKey("\\Software\\Embarcadero\\BDS\\37.0\\Known Packages", true);
    reg.WriteString("C:\\Old\\Bpl\\korvellib.BPL", "old");
  }
  // Neither a non-unit file nor a unit in a sub-folder makes Android64 available, so D13 offers
  // only Win32.
  m.Put("dist/D13/Android64/readme.txt", "no units here");
  m.Put("dist/D13/Android64/sub/uDeep.dcu", "not top level");

  // The root is given with a trailing slash, yet DistDir comes out with a single separator.
  const TDelphiInfoList list = Detect(m.Dist + "/");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]->Product, "Delphi 11 Alexandria");
  EXPECT_EQ(list[0]->BdsVer, "22.0");
  EXPECT_EQ(list[0]->Tag, "D11");
  // Even for a version that is not installed, DistDir and CommonDir are still derived. CommonDir
  // is public/Documents/Embarcadero/Studio/<BdsVer>.
  EXPECT_EQ(list[0]->RootDir, "");
  EXPECT_FALSE(list[0]->Installed);
  EXPECT_FALSE(list[0]->HasFiles);
  EXPECT_EQ(list[0]->DistDir, m.Dist + "/D11");
  EXPECT_EQ(list[0]->CommonDir, m.Dir.File("public/Documents/Embarcadero/Studio/22.0"));

  EXPECT_EQ(list[1]->Product, "Delphi 12 Athens");
  EXPECT_TRUE(list[1]->Installed);
  EXPECT_TRUE(list[1]->HasFiles);
  EXPECT_FALSE(list[1]->BplRegistered);
  EXPECT_EQ(list[1]->Available, (TTrialPlatforms{tpWin32, tpAndroid64}));
  EXPECT_EQ(list[1]->RootDir, m.Dir.File("ide/23.0"));

  EXPECT_EQ(list[2]->Product, "Delphi 13 Florence");
  EXPECT_EQ(list[2]->BdsVer, "37.0");
  EXPECT_TRUE(list[2]->BplRegistered);
  EXPECT_EQ(list[2]->Available, TTrialPlatforms{tpWin32});

  // Installed but without files: nothing available, the registration still read.
  fs::remove_all(m.Dir.File("dist/D13"));
  const TDelphiInfoList again = Detect(m.Dist);
  EXPECT_FALSE(again[2]->HasFiles);
  EXPECT_TRUE(again[2]->Available.Empty());
  EXPECT_TRUE(again[2]->BplRegistered);

  // A RootDir that names a missing folder is not an installation; no library key for a
  // platform leaves it out.
  {
    TRegistry reg;
    // A RootDir pointing at a missing folder makes D12 not installed, and then no platform is
    // offered even though its files exist.
    reg.OpenKey("\\Software\\Embarcadero\\BDS\\23.0", false);
    reg.WriteString("RootDir", m.Dir.File("ide/gone"));
    // D13's Win32 library key is deleted. The files put back below then still do not make Win32
    // available.
    reg.DeleteKey("\\Software\\Embarcadero\\BDS\\37.0\\Library\\Win32");
  }
  m.Put("dist/D13/Bpl/KorvelLib.bpl", "bpl-13");
  m.Put("dist/D13/Win32/uReportEngine.dcu", "w");
  const TDelphiInfoList third = Detect(m.Dist);
  EXPECT_FALSE(third[1]->Installed);
  EXPECT_TRUE(third[1]->Available.Empty());
  EXPECT_TRUE(third[2]->Available.Empty());
}

TEST_F(TrialCoreTest, WithoutDistributionEachDistDirIsTheTag) {
  const TDelphiInfoList list = Detect("");
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(list[i]->DistDir, list[i]->Tag);
    EXPECT_FALSE(list[i]->HasFiles);
    EXPECT_TRUE(list[i]->Available.Empty());
  }
}

TEST_F(TrialCoreTest, InstallThenUninstallRoundTrips) {
  // Entries with blanks and an empty entry are tidied by the removal.
  {
    TRegistry reg;
    reg.OpenKey("\\Software\\Embarcadero\\BDS\\23.0\\Library\\Win32", false);
    // The blanks and the empty entry are kept by install, which only appends. Uninstall then
    // writes the list back trimmed and without empty entries.
    reg.WriteString("Search Path", " $(BDSLIB)/$(Platform)/release ;;/opt/other/lib");
  }
  const std::string regBefore = test::ReadFile(m.Dir.File("registry.reg"));
  const std::vector<std::string> treeBefore = m.PublicTree();

  TDelphiInfoList list = Detect(m.Dist);
  const std::string common = m.Common("23.0");
  // Install copies the BPL and the DCP into the version's common Bpl and Dcp folders. It registers
  // the copied BPL path under Known Packages with the text "Korvel Components (Trial)", leaving
  // the other packages in place.
  ASSERT_TRUE(Engine(m.Dist).Install(*list[1], list[1]->Available));
  EXPECT_EQ(log, (std::vector<std::string>{
                     "Installing into Delphi 12 Athens (trial / DCU)...",
                     "  BPL copied: " + common + "/Bpl/KorvelLib.bpl",
                     "  Package registered.",
                     "  Search Path updated (2 platform(s)).",
                     "Delphi 12 Athens - INSTALL COMPLETE.",
                 }));
  EXPECT_EQ(test::ReadFile(common + "/Bpl/KorvelLib.bpl"), "bpl-12");
  EXPECT_EQ(test::ReadFile(common + "/Dcp/KorvelLib.dcp"), "dcp-12");
  EXPECT_EQ(m.ReadValue("23.0\\Known Packages", common + "/Bpl/KorvelLib.bpl"), "Korvel Components (Trial)");
  EXPECT_EQ(m.ReadValue("23.0\\Known Packages", "/opt/other/Other.bpl"), "Other components");
  EXPECT_EQ(m.ReadValue("23.0\\Library\\Win32", "Search Path"),
            " $(BDSLIB)/$(Platform)/release ;;/opt/other/lib;" + m.Dist + "/D12/Win32");
  EXPECT_EQ(m.ReadValue("23.0\\Library\\Android64", "Search Path"),
            "$(BDSLIB)/$(Platform)/release;" + m.Dist + "/D12/Android64");

  list = Detect(m.Dist);
  EXPECT_TRUE(list[1]->BplRegistered);

  // A second install changes no search path.
  log.clear();
  // The Win32 folder is already in the list, so this install changes no path and reports 0
  // platforms.
  ASSERT_TRUE(Engine(m.Dist).Install(*list[1], TTrialPlatforms{tpWin32}));
  EXPECT_EQ(log.at(3), "  Search Path updated (0 platform(s)).");

  log.clear();
  // Uninstall deletes the copied files, so the public tree returns to its earlier state. It also
  // removes the entry from both platform lists.
  EXPECT_TRUE(Engine(m.Dist).Uninstall(*list[1]));
  EXPECT_EQ(log, (std::vector<std::string>{
                     "Uninstalling from Delphi 12 Athens...",
                     "  Package registration removed.",
                     "  Search Path cleaned (2 platform(s)).",
                     "Delphi 12 Athens - UNINSTALL COMPLETE.",
                 }));
  EXPECT_EQ(m.PublicTree(), treeBefore);
  EXPECT_EQ(m.ReadValue("23.0\\Library\\Win32", "Search Path"), "$(BDSLIB)/$(Platform)/release;/opt/other/lib");
  // Apart from the tidied list the registry file is byte for byte what it was.
  {
    TRegistry reg;
    reg.OpenKey("\\Software\\Embarcadero\\BDS\\23.0\\Library\\Win32", false);
    // The untidy list is written back so the rest of the file can be compared byte for byte.
    reg.WriteString("Search Path", " $(BDSLIB)/$(Platform)/release ;;/opt/other/lib");
  }
  EXPECT_EQ(test::ReadFile(m.Dir.File("registry.reg")), regBefore);
}

TEST_F(TrialCoreTest, InstallWithoutCompiledPackageCopiesOnlyThePackage) {
  fs::remove_all(m.Common("37.0"));  // missing target folders are made
  TDelphiInfoList list = Detect(m.Dist);
  // D13's distribution has no DCP. Install still succeeds and recreates both target folders,
  // copying only the BPL.
  ASSERT_TRUE(Engine(m.Dist).Install(*list[2], TTrialPlatforms{tpWin32}));
  EXPECT_EQ(log.back(), "Delphi 13 Florence - INSTALL COMPLETE.");
  EXPECT_EQ(test::ReadFile(m.Common("37.0") + "/Bpl/KorvelLib.bpl"), "bpl-13");
  EXPECT_FALSE(fs::exists(m.Common("37.0") + "/Dcp/KorvelLib.dcp"));
  EXPECT_TRUE(fs::is_directory(m.Common("37.0") + "/Dcp"));
}

TEST_F(TrialCoreTest, InstallRefusals) {
  TDelphiInfoList list = Detect(m.Dist);
  // The first refusal is D11, which has no files, and the error names the expected distribution
  // folder. The second is D12 with an empty platform set. Neither refusal creates D11's common
  // folder.
  EXPECT_FALSE(Engine(m.Dist).Install(*list[0], TTrialPlatforms{tpWin32}));
  EXPECT_FALSE(Engine(m.Dist).Install(*list[1], TTrialPlatforms{}));
  EXPECT_EQ(log, (std::vector<std::string>{
                     "Installing into Delphi 11 Alexandria (trial / DCU)...",
                     "  ERROR: no trial files for this version (" + m.Dist + "/D11).",
                     "Installing into Delphi 12 Athens (trial / DCU)...",
                     "  ERROR: no platform selected.",
                 }));
  EXPECT_FALSE(fs::exists(m.Common("22.0")));
}

TEST_F(TrialCoreTest, FailedCopyNamesTheFileAndLeavesNoPartialFile) {
  TDelphiInfoList list = Detect(m.Dist);
  const std::string common = m.Common("23.0");
  // The compiled package's target cannot be replaced: the package copied before stays.
  fs::create_directories(common + "/Dcp/KorvelLib.dcp/blocker");
  EXPECT_FALSE(Engine(m.Dist).Install(*list[1], list[1]->Available));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].rfind("  ERROR: could not copy the package: ", 0), 0u) << log[1];
  EXPECT_NE(log[1].find(common + "/Dcp/KorvelLib.dcp"), std::string::npos) << log[1];
  EXPECT_EQ(test::ReadFile(common + "/Bpl/KorvelLib.bpl"), "bpl-12");
  // Only the blocking directory may remain in Dcp, which shows that no partial or temporary copy
  // is left.
  for (const auto& e : fs::directory_iterator(common + "/Dcp"))
    EXPECT_EQ(e.path().filename(), "KorvelLib.dcp") << "left behind: " << e.path();
  EXPECT_FALSE(Detect(m.Dist)[1]->BplRegistered);

  // An unreadable source names the source.
  log.clear();
  fs::remove(m.Dir.File("dist/D12/Bpl/KorvelLib.bpl"));
  // A directory in place of the source BPL makes the first copy fail. The error names the source,
  // and the BPL copied earlier is left untouched.
  fs::create_directories(m.Dir.File("dist/D12/Bpl/KorvelLib.bpl"));
  EXPECT_FALSE(Engine(m.Dist).Install(*list[1], list[1]->Available));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[1].find(m.Dist + "/D12/Bpl/KorvelLib.bpl"), std::string::npos) << log[1];
  EXPECT_EQ(test::ReadFile(common + "/Bpl/KorvelLib.bpl"), "bpl-12");
}

TEST_F(TrialCoreTest, KnownPackagesKeyThatCannotBeOpened) {
  TDelphiInfoList list = Detect(m.Dist);
  // A registry that cannot be written: its file lies below a regular file.
  test::ScopedEnv reg("KORVEL_REGISTRY", m.Dir.File("public/Documents/Embarcadero/Studio/23.0/Bpl/Other.bpl/r.reg"));
  EXPECT_FALSE(Engine(m.Dist).Install(*list[1], list[1]->Available));
  EXPECT_EQ(log.back(), "  ERROR: could not open the Known Packages key.");
  // The three log lines are the header, "BPL copied" and the error. The copy step succeeded, but
  // registration and the search paths were not reached.
  EXPECT_EQ(log.size(), 3u);
}

TEST_F(TrialCoreTest, UninstallOfAnUnregisteredPackage) {
  TDelphiInfoList list = Detect(m.Dist);
  // An absent registration is reported, not treated as a failure. No platform list contains the
  // folder, so 0 are cleaned.
  EXPECT_TRUE(Engine(m.Dist).Uninstall(*list[2]));
  EXPECT_EQ(log, (std::vector<std::string>{
                     "Uninstalling from Delphi 13 Florence...",
                     "  Package was not registered.",
                     "  Search Path cleaned (0 platform(s)).",
                     "Delphi 13 Florence - UNINSTALL COMPLETE.",
                 }));
  // Without a Known Packages key that step logs nothing.
  log.clear();
  EXPECT_TRUE(Engine(m.Dist).Uninstall(*list[0]));
  EXPECT_EQ(log, (std::vector<std::string>{
                     "Uninstalling from Delphi 11 Alexandria...",
                     "  Search Path cleaned (0 platform(s)).",
                     "Delphi 11 Alexandria - UNINSTALL COMPLETE.",
                 }));
}

TEST(TrialPathList, AddRemoveAndContains) {
  struct Case {
    const char* list;
    const char* dir;
    const char* added;
    const char* removed;
  };
  // The cases show the rules these functions follow. Entries are compared trimmed, ignoring a
  // trailing slash and letter case, so "/D/WIN32" matches "/d/Win32". Adding appends after a
  // single ";", or gives the folder alone for an empty or blank list, and leaves a list that
  // already holds the folder unchanged. Removing rebuilds the rest trimmed and without empty
  // entries: " a ;; b/ ;" becomes "a;b/". Near misses such as "/d/Win32x" and "/d/Win3" never
  // match.
  const Case cases[] = {
      {"", "/d/Win32", "/d/Win32", ""},
      {"   ", "/d/Win32", "/d/Win32", ""},
      {"a;", "/d/Win32", "a;/d/Win32", "a"},
      {"a", "/d/Win32", "a;/d/Win32", "a"},
      {"a;/D/WIN32", "/d/Win32", "a;/D/WIN32", "a"},
      {"a; /d/Win32/ ;b", "/d/Win32", "a; /d/Win32/ ;b", "a;b"},
      {"a;/d/Win32", " /d/Win32/ ", "a;/d/Win32", "a"},
      {" a ;; b/ ;", "/x", " a ;; b/ ;/x", "a;b/"},
      {"/d/Win32x;/d/Win3", "/d/Win32", "/d/Win32x;/d/Win3;/d/Win32", "/d/Win32x;/d/Win3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("list \"") + c.list + "\" dir \"" + c.dir + "\"");
    EXPECT_EQ(PathListAdd(c.list, c.dir), c.added);
    EXPECT_EQ(PathListRemove(c.list, c.dir), c.removed);
    // For every case, Contains must agree with the results of Add and Remove.
    EXPECT_TRUE(PathListContains(PathListAdd(c.list, c.dir), c.dir));
    EXPECT_FALSE(PathListContains(PathListRemove(c.list, c.dir), c.dir));
  }
}

TEST(TrialPaths, CombineAndDistributionLookup) {
  // An empty root gives the child as is, an empty child gives the root, and an absolute child
  // replaces the root. A root with a trailing slash gets no second separator.
  EXPECT_EQ(TrialPathCombine("", "D12"), "D12");
  EXPECT_EQ(TrialPathCombine("/r", ""), "/r");
  EXPECT_EQ(TrialPathCombine("/r", "/abs"), "/abs");
  EXPECT_EQ(TrialPathCombine("/r/", "D12"), "/r/D12");
  EXPECT_EQ(TrialPathCombine("/r", "D12"), "/r/D12");

  test::TempDir dir;
  fs::create_directories(dir.File("dist/a/b/c/d/e"));
  EXPECT_FALSE(HasDistFiles(dir.File("dist")));
  // Without a package file anywhere, no root is found from any start folder.
  EXPECT_EQ(FindDistRootFrom(dir.File("dist/a/b/c/d")), "");
  fs::create_directories(dir.File("dist/D13/Bpl"));
  test::WriteFile(dir.File("dist/D13/Bpl/KorvelLib.bpl"), "");
  EXPECT_TRUE(HasDistFiles(dir.File("dist")));
  // The start folder and at most four folders above it.
  EXPECT_EQ(FindDistRootFrom(dir.File("dist/")), dir.File("dist"));
  // From dist/a/b/c/d, the root is four folders up and is found. From dist/a/b/c/d/e it would be
  // five up, beyond the search. The result carries no trailing slash.
  EXPECT_EQ(FindDistRootFrom(dir.File("dist/a/b/c/d/")), dir.File("dist"));
  EXPECT_EQ(FindDistRootFrom(dir.File("dist/a/b/c/d/e")), "");
  // Only the package file counts, not a folder of that name.
  fs::remove(dir.File("dist/D13/Bpl/KorvelLib.bpl"));
  fs::create_directories(dir.File("dist/D11/Bpl/KorvelLib.bpl"));
  // A package in D13 was enough before. A folder bearing the package's name, here under D11, does
  // not count.
  EXPECT_FALSE(HasDistFiles(dir.File("dist")));
}

TEST(TrialIdeRunning, ProcessListByExecutableName) {
  test::TempDir proc;
  auto process = [&](const std::string& pid, const std::string& comm) {
    fs::create_directories(proc.File(pid));
    test::WriteFile(proc.File(pid + "/comm"), comm + "\n");
  };
  process("1", "init");
  process("self", "BDS.EXE");  // not a process folder
  // Only numeric folder names are process entries, so "self" is skipped despite its name. The name
  // must match bds.exe in full, in any letter case.
  EXPECT_FALSE(IsIdeRunningIn(proc.Path()));
  process("4711", "bds.exe.bak");
  EXPECT_FALSE(IsIdeRunningIn(proc.Path()));
  process("4712", "Bds.Exe");
  EXPECT_TRUE(IsIdeRunningIn(proc.Path()));
  // A process folder that does not exist yields false.
  EXPECT_FALSE(IsIdeRunningIn(proc.File("missing")));

  // A real process whose program is named bds.exe.
  const std::string exe = proc.File("bds.exe");
  fs::copy_file("/bin/sleep", exe);
  // The copy keeps the sleep program's behaviour but runs under the file name bds.exe. owner_all
  // makes it executable.
  fs::permissions(exe, fs::perms::owner_all);
  std::vector<char*> argv = {const_cast<char*>(exe.c_str()), const_cast<char*>("30"), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  bool seen = false;
  // The loop polls for up to 100 tries of 20 ms, about two seconds, while the new process takes on
  // its name.
  for (int i = 0; i < 100 && !seen; ++i) {  // until the new process has its name
    seen = IsIdeRunning();
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The child is killed and reaped before the check, so a failed check leaves no process behind.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace korvel
