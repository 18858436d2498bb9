// The programs and libraries of the build tree look for libraries only where they were
// told to: every RUNPATH entry is an absolute path or starts at the file's own folder
// ($ORIGIN). An empty or relative entry is taken from the folder a program is started
// in, where anyone may have left a library of the same name.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/LoaderPaths.h"
#include "support/TestSupport.h"

namespace korvel::test {
namespace {

namespace fs = std::filesystem;

bool IsElf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char magic[4] = {};
  return in.read(magic, 4) && std::string(magic, 4) == "\x7f" "ELF";
}

TEST(Runpath, NoProgramOrLibraryOfTheBuildTreeSearchesTheCurrentFolder) {
  if (!HaveProgram("readelf")) GTEST_SKIP() << "readelf (binutils) is needed";
  const fs::path build = fs::path(KorvelBin()).parent_path().parent_path();
  std::vector<std::string> withPaths;
  for (const char* folder : {"apps", "src", "tests"}) {
    for (auto it = fs::recursive_directory_iterator(build / folder); it != fs::recursive_directory_iterator(); ++it) {
      if (it->is_directory() && it->path().filename() == "CMakeFiles") {
        it.disable_recursion_pending();
        continue;
      }
      const std::string name = it->path().filename().string();
      const bool executable = (it->status().permissions() & fs::perms::owner_exec) != fs::perms::none;
      if (!it->is_regular_file() || !(executable || name.find(".so") != std::string::npos) || !IsElf(it->path()))
        continue;
      const LoaderPaths paths = ReadLoaderPaths(it->path().string());
      if (!paths.entries.empty()) withPaths.push_back(name);
      for (const std::string& entry : paths.unsafe)
        ADD_FAILURE() << it->path().string() << ": RUNPATH entry \"" << entry << "\" is read from the current folder";
    }
  }
  // The programs that link libkorvel have a RUNPATH, so the check saw them.
  EXPECT_NE(std::find(withPaths.begin(), withPaths.end(), "korvel"), withPaths.end());
  EXPECT_NE(std::find(withPaths.begin(), withPaths.end(), "korvel-droid"), withPaths.end());
}

}  // namespace
}  // namespace korvel::test
