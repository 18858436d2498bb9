/*
 * Lists the RUNPATH and RPATH entries of an ELF file by running readelf -d, matching each
 * bracketed list with a regex and splitting it at colons.
 */
#include "support/LoaderPaths.h"

#include <regex>

#include "support/TestSupport.h"

namespace korvel::test {

LoaderPaths ReadLoaderPaths(const std::string& elfFile) {
  LoaderPaths paths;
  const std::string dynamic = RunProcess({"readelf", "-d", elfFile}).Out;
  // "0x...1d (RUNPATH)            Library runpath: [/a/b:$ORIGIN/../lib]"
  const std::regex line(R"(\((RUNPATH|RPATH)\)[^\[]*\[([^\]]*)\])");
  for (std::sregex_iterator it(dynamic.begin(), dynamic.end(), line), end; it != end; ++it) {
    const std::string list = (*it)[2];
    size_t start = 0;
    for (;;) {
      const size_t colon = list.find(':', start);
      // Splitting keeps empty pieces, so "/a::b" gives "/a", "", "b", and the empty one counts as
      // unanchored.
      const std::string entry = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      paths.entries.push_back(entry);
      const bool anchored =
          entry.rfind('/', 0) == 0 || entry.rfind("$ORIGIN", 0) == 0 || entry.rfind("${ORIGIN}", 0) == 0;
      if (!anchored) paths.unsafe.push_back(entry);
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  }
  return paths;
}

}  // namespace korvel::test
