// The default open step of the platform-canvas build: the desktop's viewer for the file.

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <thread>

#include "engine/droid/uReportEngineDroid.h"
#include "rtl/Exception.h"

extern char** environ;

namespace korvel {

void OpenWithDesktopViewer(const std::string& FileName) {
  std::string program = "xdg-open";
  std::string file = FileName;
  char* argv[] = {program.data(), file.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ);
  if (rc != 0) throw Exception("Cannot open " + FileName + ": xdg-open cannot be started");
  // Reaped in the background so no zombie is left behind.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
}

}  // namespace korvel
