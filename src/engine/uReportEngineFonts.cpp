// The font files of a run: a family that fontconfig knows is set in its face; any
// other file is asked for through the engine's file resolver, so that a program that
// confines what a report reads (korvel serve) confines its fonts too.

#include "engine/uReportEngine.h"
#include "platform/SystemFonts.h"
#include "rtl/Paths.h"

namespace korvel {

std::string TReportEngine::FindFontFile(const std::string& Name, bool Bold, bool Italic) const {
  std::string path = FindSystemFontFile(Name, Bold, Italic);
  if (!path.empty() && FileExists(path)) return path;
  for (const std::string& file : DocumentsFontFileNames(Name, Bold, Italic)) {
    path = ResolveReportFile(rfkFont, file);
    if (!path.empty() && FileExists(path)) return path;
  }
  path = FindSystemFontFile("Arial", false, false);
  if (!path.empty() && FileExists(path)) return path;
  return {};
}

}  // namespace korvel
