#pragma once

#include <string>
#include <vector>

namespace korvel::test {

// The entries of an ELF file's RUNPATH and RPATH, as `readelf -d` shows them; an
// entry the dynamic loader would take from the current folder (an empty or relative
// one) is in `unsafe` too.
struct LoaderPaths {
  std::vector<std::string> entries;
  std::vector<std::string> unsafe;
};
LoaderPaths ReadLoaderPaths(const std::string& elfFile);

}  // namespace korvel::test
