#include "preview/uPDFOpen.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/Messages.h"

extern char** environ;

namespace korvel {

namespace {

// The program that opens a document with the desktop's default application.
constexpr const char* kOpener = "xdg-open";

}  // namespace

void PDFOpen(const std::string& FileName) {
  struct stat st {};
  if (FileName.empty() || ::stat(FileName.c_str(), &st) != 0) {
    ShowMessage("PDF file not found: " + FileName);
    return;
  }
  std::string program = kOpener;
  std::string file = FileName;
  std::vector<char*> argv = {program.data(), file.data(), nullptr};
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, kOpener, nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    ShowMessage("Cannot open PDF file " + FileName + ": " + kOpener + ": " + std::strerror(rc));
    return;
  }
  // The viewer runs on its own; a detached waiter collects the opener's exit so that
  // no zombie is left behind, without making the caller wait.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace korvel
