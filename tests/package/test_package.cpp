// Korvel as an installed library: `cmake --install` into a fresh prefix, then a small
// application outside the tree (consumer/) is built against that prefix twice, once
// with find_package(Korvel) and once with pkg-config, and run; so is the program of
// docs/library.md (examples/embed/).
//
// All tests of this file run in one process (see tests/CMakeLists.txt) and share one
// installation.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/LoaderPaths.h"
#include "support/TestSupport.h"

namespace korvel::test {
namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

std::string ConsumerDir() { return SourceDir() + "/tests/package/consumer"; }

// Words of a command's output, as a shell would split them.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Compiler flags the consumer programs need to use this build of the library: none, or
// the sanitizers it was built with.
#ifndef KORVEL_CONSUMER_FLAGS
#define KORVEL_CONSUMER_FLAGS ""
#endif

// A CMake configure command for a consumer project.
std::vector<std::string> ConfigureCommand(const std::string& source, const std::string& build,
                                          const std::string& prefix) {
  std::vector<std::string> command = {KORVEL_CMAKE, "-S", source, "-B", build, "-G", KORVEL_GENERATOR,
                                      "-DCMAKE_MAKE_PROGRAM=" KORVEL_MAKE_PROGRAM, "-DCMAKE_CXX_COMPILER=" KORVEL_CXX,
                                      "-DCMAKE_PREFIX_PATH=" + prefix, "-DCMAKE_BUILD_TYPE=Debug"};
  if (*KORVEL_CONSUMER_FLAGS) {
    command.push_back("-DCMAKE_CXX_FLAGS=" KORVEL_CONSUMER_FLAGS);
    command.push_back("-DCMAKE_EXE_LINKER_FLAGS=" KORVEL_CONSUMER_FLAGS);
  }
  return command;
}

std::string Describe(const ProcessResult& r) { return "exit " + std::to_string(r.ExitCode) + "\n" + r.Out + r.Err; }

class Package : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Dir = std::make_unique<TempDir>();
    Install = RunProcess({KORVEL_CMAKE, "--install", KORVEL_BUILD_DIR, "--prefix", Prefix()});
  }
  static void TearDownTestSuite() { Dir.reset(); }

  void SetUp() override { ASSERT_EQ(Install.ExitCode, 0) << "cmake --install failed: " << Describe(Install); }

  static std::string Prefix() { return Dir->File("prefix"); }
  static std::string LibDir() { return Prefix() + "/" + KORVEL_INSTALL_LIBDIR; }

  // Runs the consumer program on the fixture report; it renders to a file and to memory.
  // launcher: words put before the program (e.g. env VAR=VALUE).
  static void RunConsumer(const std::string& program, const std::string& outDir,
                          std::vector<std::string> launcher = {}) {
    const std::string file = outDir + "/items.pdf", memory = outDir + "/items-memory.pdf";
    launcher.insert(launcher.end(), {program, ConsumerDir() + "/items.json", file, memory});
    const ProcessResult run = RunProcess(launcher);
    ASSERT_EQ(run.ExitCode, 0) << Describe(run);
    EXPECT_TRUE(Contains(run.Out, "memory ok\n")) << run.Out;
    EXPECT_TRUE(Contains(run.Out, "pages 1\n")) << run.Out;
    EXPECT_TRUE(Contains(run.Out, std::string("korvel ") + KORVEL_VERSION_STRING + " (headers " +
                                      KORVEL_VERSION_STRING + ")"))
        << run.Out;
    // The lint functions, declared by the installed headers and exported.
    EXPECT_TRUE(Contains(run.Out, "lint band 1 (Title): unknown key \"heigth\" (did you mean \"height\"?)")) << run.Out;
    EXPECT_TRUE(Contains(run.Out, "lint file 0 warnings\n")) << run.Out;

    for (const std::string& pdf : {file, memory}) {
      const ProcessResult check = RunProcess({"qpdf", "--check", pdf});
      EXPECT_EQ(check.ExitCode, 0) << Describe(check);
      const ProcessResult text = RunProcess({"pdftotext", "-layout", pdf, "-"});
      ASSERT_EQ(text.ExitCode, 0) << Describe(text);
      for (const char* expected : {"Items for ACME", "Washer", "Total 49"})
        EXPECT_TRUE(Contains(text.Out, expected)) << pdf << ": " << expected << " missing from:\n" << text.Out;
    }
  }

  // Builds consumer.cpp with the flags of `pkg-config --cflags --libs korvel` for the
  // installation under prefix, runs it (with the libdir as its RUNPATH, or else on
  // LD_LIBRARY_PATH) and returns the libdir pkg-config names ("" on failure). The flags
  // must name nothing outside prefix.
  static std::string BuildWithPkgConfig(const std::string& prefix, const std::string& build, bool rpath = true,
                                        const std::vector<std::string>& avoid = {}) {
    const std::string pcPath = "PKG_CONFIG_PATH=" + prefix + "/" + KORVEL_INSTALL_LIBDIR + "/pkgconfig";
    const ProcessResult flags = RunProcess({"env", pcPath, KORVEL_PKG_CONFIG, "--cflags", "--libs", "korvel"});
    EXPECT_EQ(flags.ExitCode, 0) << Describe(flags);
    const ProcessResult libdir = RunProcess({"env", pcPath, KORVEL_PKG_CONFIG, "--variable=libdir", "korvel"});
    EXPECT_EQ(libdir.ExitCode, 0) << Describe(libdir);
    if (flags.ExitCode != 0 || libdir.ExitCode != 0 || Words(libdir.Out).size() != 1) return "";
    const std::string libDir = Words(libdir.Out).at(0);

    // Korvel's own folders are those of this installation, never of another one.
    std::vector<std::string> dirs;
    for (const std::string& w : Words(flags.Out))
      if (w.rfind("-I", 0) == 0 || w.rfind("-L", 0) == 0) dirs.push_back(w.substr(0, 2) + fs::weakly_canonical(w.substr(2)).string());
    const std::string real = fs::canonical(prefix).string();
    for (const std::string& expected : {"-I" + real + "/include", "-L" + real + "/" + KORVEL_INSTALL_LIBDIR})
      EXPECT_NE(std::find(dirs.begin(), dirs.end(), expected), dirs.end()) << expected << " missing from " << flags.Out;
    for (const std::string& other : avoid) {
      const std::string otherReal = fs::canonical(other).string() + "/";
      for (const std::string& d : dirs) EXPECT_NE(d.find(otherReal), 2u) << d << " lies in " << other;
    }

    fs::create_directories(build);
    std::vector<std::string> command = {KORVEL_CXX, "-std=c++20", ConsumerDir() + "/consumer.cpp", "-o",
                                        build + "/consumer"};
    for (const std::string& w : Words(flags.Out)) command.push_back(w);
    for (const std::string& w : Words(KORVEL_CONSUMER_FLAGS)) command.push_back(w);
    if (rpath) command.push_back("-Wl,-rpath," + libDir);
    const ProcessResult compile = RunProcess(command);
    EXPECT_EQ(compile.ExitCode, 0) << Describe(compile);
    if (compile.ExitCode != 0) return "";
    if (rpath)
      RunConsumer(build + "/consumer", build);
    else
      RunConsumer(build + "/consumer", build, {"env", "LD_LIBRARY_PATH=" + libDir});
    return libDir;
  }

  static std::unique_ptr<TempDir> Dir;
  static ProcessResult Install;
};

std::unique_ptr<TempDir> Package::Dir;
ProcessResult Package::Install;

TEST_F(Package, InstallsLibraryProgramHeadersAndPackageFiles) {
  const std::string soname = std::string("libkorvel.so.") + KORVEL_SOVERSION;
  for (const std::string& file :
       {LibDir() + "/libkorvel.so", LibDir() + "/" + soname, LibDir() + "/libkorvel.so." + KORVEL_VERSION_STRING,
        LibDir() + "/cmake/Korvel/KorvelConfig.cmake", LibDir() + "/cmake/Korvel/KorvelConfigVersion.cmake",
        LibDir() + "/cmake/Korvel/KorvelTargets.cmake", LibDir() + "/pkgconfig/korvel.pc",
        Prefix() + "/include/korvel/korvel.h", Prefix() + "/include/korvel/rtl/Version.h",
        Prefix() + "/include/korvel/rtl/Export.h", Prefix() + "/include/korvel/engine/uReportEngine.h",
        Prefix() + "/include/korvel/report/uReportLint.h",
        Prefix() + "/bin/korvel", Prefix() + "/share/man/man1/korvel.1"})
    EXPECT_TRUE(fs::exists(file)) << file;
  // The engine's run state stays inside the library.
  EXPECT_FALSE(fs::exists(Prefix() + "/include/korvel/engine/uReportEngineRun.h"));

  // The shared object names the interface version, not the full version.
  const ProcessResult dyn = RunProcess({"objdump", "-p", LibDir() + "/libkorvel.so"});
  ASSERT_EQ(dyn.ExitCode, 0) << Describe(dyn);
  EXPECT_TRUE(Contains(dyn.Out, "SONAME               " + soname + "\n")) << dyn.Out;

  // Installed headers include each other through the korvel/ folder only, so an
  // application needs nothing but <prefix>/include on its include path; besides the
  // standard library they include nothing else (no JSON library either).
  const std::regex include("#include ([<\"])([^>\"]+)[>\"]");
  for (const auto& entry : fs::recursive_directory_iterator(Prefix() + "/include/korvel")) {
    if (!entry.is_regular_file()) continue;
    const std::string text = ReadFile(entry.path());
    for (std::sregex_iterator it(text.begin(), text.end(), include), end; it != end; ++it) {
      const std::string name = (*it)[2];
      const bool allowed =
          (*it)[1] == "<" && (name.rfind("korvel/", 0) == 0 || name.find('.') == std::string::npos);
      EXPECT_TRUE(allowed) << entry.path() << " includes " << (*it)[0];
    }
  }

  // The installed program finds the installed library (no build tree involved).
  const ProcessResult version = RunProcess({Prefix() + "/bin/korvel", "--version"});
  EXPECT_EQ(version.ExitCode, 0) << Describe(version);
  EXPECT_EQ(version.Out, std::string("korvel ") + KORVEL_VERSION_STRING + "\n");
}

// The designer is installed beside korvel under the name `korvel design` looks for, and
// runs from there.
TEST_F(Package, InstallsTheDesignerWhereKorvelDesignFindsIt) {
  if (!KORVEL_WITH_DESIGNER) GTEST_SKIP() << "built without the Qt 6 parts";
  const std::string link = Prefix() + "/bin/Draftsmith.exe";
  ASSERT_TRUE(fs::is_symlink(link)) << link;
  EXPECT_EQ(fs::read_symlink(link), "draftsmith");
  const ProcessResult help = RunProcess({link, "--help"});
  EXPECT_EQ(help.ExitCode, 0) << Describe(help);
  EXPECT_TRUE(Contains(help.Out, "/ds:")) << help.Out;
}

TEST_F(Package, InstalledFilesSearchForLibrariesOnlyBesideThemselves) {
  // Installed, every RUNPATH entry starts at the file's own folder: none is empty or
  // relative (read from the current folder), and none leads back into the build tree.
  // The programs find the installed libraries: korvel-droid runs too.
  if (!HaveProgram("readelf")) GTEST_SKIP() << "readelf (binutils) is needed";
  std::vector<std::string> withPaths;
  for (const std::string& folder : {Prefix() + "/bin", LibDir()}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (!entry.is_regular_file() || entry.is_symlink()) continue;
      const LoaderPaths paths = ReadLoaderPaths(entry.path().string());
      if (!paths.entries.empty()) withPaths.push_back(entry.path().filename().string());
      for (const std::string& unsafe : paths.unsafe) ADD_FAILURE() << entry.path() << ": RUNPATH entry \"" << unsafe << "\"";
      for (const std::string& path : paths.entries) {
        EXPECT_EQ(path.rfind("$ORIGIN", 0), 0u) << entry.path() << ": RUNPATH entry \"" << path << "\"";
        EXPECT_FALSE(Contains(path, "/src")) << entry.path() << ": RUNPATH entry \"" << path << "\"";
      }
    }
  }
  EXPECT_NE(std::find(withPaths.begin(), withPaths.end(), "korvel"), withPaths.end());
  const ProcessResult droid = RunProcess({Prefix() + "/bin/korvel-droid", "--version"});
  EXPECT_EQ(droid.ExitCode, 0) << Describe(droid);
}

TEST_F(Package, ExportsThePublicInterfaceOnly) {
  const ProcessResult nm = RunProcess({"nm", "-D", "-C", "--defined-only", LibDir() + "/libkorvel.so"});
  ASSERT_EQ(nm.ExitCode, 0) << Describe(nm);
  EXPECT_TRUE(Contains(nm.Out, "korvel::TReportEngine::ExportPDF(")) << "public operation not exported";
  EXPECT_TRUE(Contains(nm.Out, "korvel::GenerateQRCode(")) << "public function not exported";
  // The JSON library is no part of the interface: the report model's reading and
  // writing in its object model stay inside, and neither the CMake package nor
  // korvel.pc asks for it.
  for (const char* json : {"SaveToJSON", "LoadFromJSON", "CellStyleToJSON", "CellStyleFromJSON"})
    EXPECT_FALSE(Contains(nm.Out, json)) << json << " is exported";
  EXPECT_FALSE(Contains(ReadFile(LibDir() + "/cmake/Korvel/KorvelConfig.cmake"), "nlohmann"));
  EXPECT_FALSE(Contains(ReadFile(LibDir() + "/cmake/Korvel/KorvelTargets.cmake"), "nlohmann"));
  EXPECT_FALSE(Contains(ReadFile(LibDir() + "/pkgconfig/korvel.pc"), "nlohmann"));
  // Internal parts stay inside the library.
  for (const char* internal : {"korvel::TFlateQueue", "korvel::FlateCompress(", "korvel::TPdfRptCanvas::",
                               "korvel::TPDFFontManager::", "korvel::SfntChecksum(", "korvel::TAggrDict::",
                               "korvel::TReportEngineRun::RunTwoPasses(", "korvel::TReportEngineRun::CvWalkBands("})
    EXPECT_FALSE(Contains(nm.Out, internal)) << internal << " is exported";
}

// Packagers install one component at a time; together they make the whole.
TEST_F(Package, InstallComponentsSplitTheFiles) {
  auto install = [](const std::string& component) {
    const std::string prefix = Dir->File("component-" + component);
    const ProcessResult r =
        RunProcess({KORVEL_CMAKE, "--install", KORVEL_BUILD_DIR, "--prefix", prefix, "--component", component});
    EXPECT_EQ(r.ExitCode, 0) << Describe(r);
    return prefix;
  };
  auto exists = [](const std::string& path) { return fs::exists(fs::symlink_status(path)); };
  const std::string lib = std::string("/") + KORVEL_INSTALL_LIBDIR;
  const std::string runtime = install("runtime");
  const std::string development = install("development");
  const std::string droid = install("droid");
  for (const std::string& file : {runtime + "/bin/korvel", runtime + lib + "/libkorvel.so." + KORVEL_VERSION_STRING,
                                  runtime + "/share/man/man1/korvel.1", development + "/include/korvel/korvel.h",
                                  development + lib + "/cmake/Korvel/KorvelConfig.cmake",
                                  development + lib + "/pkgconfig/korvel.pc", development + lib + "/libkorvel.so",
                                  droid + "/bin/korvel-droid"})
    EXPECT_TRUE(exists(file)) << file;
  for (const std::string& file :
       {runtime + "/include", runtime + lib + "/cmake", runtime + lib + "/libkorvel.so", runtime + "/bin/korvel-droid",
        runtime + "/bin/korvel-setup", development + "/bin", droid + "/bin/korvel", droid + "/include"})
    EXPECT_FALSE(exists(file)) << file;
  const ProcessResult version = RunProcess({runtime + "/bin/korvel", "--version"});
  EXPECT_EQ(version.ExitCode, 0) << Describe(version);
}

// Korvel built inside another project: the parent keeps its build type, gets no
// tests and installs nothing of Korvel unless KORVEL_INSTALL asks for it.
TEST_F(Package, AsASubprojectItLeavesTheParentAlone) {
  const std::string source = Dir->File("parent"), build = Dir->File("parent-build");
  fs::create_directories(source);
  WriteFile(source + "/CMakeLists.txt",
            "cmake_minimum_required(VERSION 3.25)\n"
            "project(parent C CXX)\n"
            "add_subdirectory(\"" + SourceDir() + "\" korvel)\n"
            "message(STATUS \"parent build type: [${CMAKE_BUILD_TYPE}]\")\n"
            "if(TARGET test_engine OR TARGET GTest::gtest)\n  message(STATUS \"korvel tests built\")\nendif()\n");
  auto configure = [&](const std::string& install) {
    return RunProcess({KORVEL_CMAKE, "-S", source, "-B", build, "-G", KORVEL_GENERATOR,
                       "-DCMAKE_MAKE_PROGRAM=" KORVEL_MAKE_PROGRAM, "-DCMAKE_CXX_COMPILER=" KORVEL_CXX,
                       "-DKORVEL_GUI=OFF", "-DKORVEL_INSTALL=" + install});
  };
  ProcessResult r = configure("OFF");
  ASSERT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_TRUE(Contains(r.Out, "parent build type: []\n")) << r.Out;
  EXPECT_FALSE(Contains(r.Out, "korvel tests built")) << r.Out;
  EXPECT_FALSE(Contains(ReadFile(build + "/korvel/cmake_install.cmake"), "KorvelTargets"));
  r = configure("ON");
  ASSERT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_TRUE(Contains(ReadFile(build + "/korvel/cmake_install.cmake"), "KorvelTargets"));
}

TEST_F(Package, ConsumerBuiltWithFindPackage) {
  const std::string build = Dir->File("consumer-cmake");
  const ProcessResult configure = RunProcess(ConfigureCommand(ConsumerDir(), build, Prefix()));
  ASSERT_EQ(configure.ExitCode, 0) << Describe(configure);
  const ProcessResult compile = RunProcess({KORVEL_CMAKE, "--build", build});
  ASSERT_EQ(compile.ExitCode, 0) << Describe(compile);
  RunConsumer(build + "/consumer", build);
}

TEST_F(Package, ConsumerBuiltWithPkgConfig) {
  const std::string libDir = BuildWithPkgConfig(Prefix(), Dir->File("consumer-pkgconfig"));
  if (!libDir.empty()) EXPECT_TRUE(fs::equivalent(libDir, LibDir())) << libDir;
}

TEST_F(Package, PkgConfigFindsAMovedInstallation) {
  // korvel.pc names its folders from its own place, so a copy of the prefix elsewhere
  // (the original left as it is) gives flags for the copy only.
  const std::string moved = Dir->File("moved/elsewhere");
  fs::create_directories(moved);
  fs::copy(Prefix(), moved, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  EXPECT_FALSE(Contains(ReadFile(moved + "/" + KORVEL_INSTALL_LIBDIR + "/pkgconfig/korvel.pc"), Prefix()))
      << "korvel.pc names the original prefix";
  const std::string libDir = BuildWithPkgConfig(moved, Dir->File("consumer-moved"), false, {Prefix()});
  if (!libDir.empty()) EXPECT_TRUE(fs::equivalent(libDir, moved + "/" + KORVEL_INSTALL_LIBDIR)) << libDir;
}

TEST_F(Package, TheProgramOfTheLibraryGuideBuildsAndRuns) {
  // The guide shows the program as it is in examples/embed/, word for word.
  const std::string program = ReadFile(SourceDir() + "/examples/embed/statement_to_pdf.cpp");
  EXPECT_TRUE(Contains(ReadFile(SourceDir() + "/docs/library.md"), "```cpp\n" + program + "```\n"))
      << "docs/library.md does not show examples/embed/statement_to_pdf.cpp as it is";

  const std::string build = Dir->File("embed");
  const ProcessResult configure = RunProcess(ConfigureCommand(SourceDir() + "/examples/embed", build, Prefix()));
  ASSERT_EQ(configure.ExitCode, 0) << Describe(configure);
  const ProcessResult compile = RunProcess({KORVEL_CMAKE, "--build", build});
  ASSERT_EQ(compile.ExitCode, 0) << Describe(compile);

  const std::string pdf = build + "/statement.pdf";
  const ProcessResult run = RunProcess({build + "/statement_to_pdf", SourceDir() + "/examples", pdf});
  ASSERT_EQ(run.ExitCode, 0) << Describe(run);
  // One page per invoice, and the memory export as long as the file.
  EXPECT_EQ(run.Out, "3 pages, " + std::to_string(fs::file_size(pdf)) + " bytes in memory\n");
  const ProcessResult text = RunProcess({"pdftotext", "-layout", pdf, "-"});
  ASSERT_EQ(text.ExitCode, 0) << Describe(text);
  // The variable, a master record and a detail record of each master.
  for (const char* expected : {"Statement for Korvel Trading Ltd.", "Invoice INV-2026-0101", "Lokum, gül",
                               "Invoice INV-2026-0102", "Pâte à tartiner", "Page 3 of 3"})
    EXPECT_TRUE(Contains(text.Out, expected)) << expected << " missing from:\n" << text.Out;
  EXPECT_EQ(RunProcess({"qpdf", "--check", pdf}).ExitCode, 0);
}

}  // namespace
}  // namespace korvel::test
