/*
 * Gives tests temporary folders, scoped environment variables, whole-file reads and writes, and
 * child processes started with posix_spawnp whose stdin, stdout and stderr go through files in a
 * private TempDir. HaveProgram and FontToolsPython find programs through PATH, the latter by
 * running candidates through RunProcess.
 */
#include "support/TestSupport.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace korvel::test {

std::thread WriteAndClose(int fd, std::string bytes) {
  // The lambda owns its copy of bytes, and the returned thread must be joined or detached before
  // it is destroyed.
  return std::thread([fd, bytes = std::move(bytes)] {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    // With SIGPIPE blocked in this thread, writing to a pipe whose reader has closed fails with
    // EPIPE and ends the loop.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      // Short writes resume at done, and an error or a zero count stops early; the descriptor is
      // closed either way.
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(fd);
  });
}

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string templ = (fs::temp_directory_path() / "korvel-test-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so templ then names the created folder.
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  FPath = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(FPath, ec);
}

// Only the name pointer is kept, so it must outlive the object.
ScopedEnv::ScopedEnv(const char* name, const char* value) : FName(name) {
  if (const char* old = std::getenv(name)) FOld = old;
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (FOld)
    setenv(FName, FOld->c_str(), 1);
  else
    unsetenv(FName);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot create " + path);
  out << bytes;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& stdinText) {
  ProcessResult result;
  TempDir dir;
  const std::string inPath = dir.File("in"), outPath = dir.File("out"), errPath = dir.File("err");
  // Stdin is always redirected, to an empty file when no text is given; output goes to files, so
  // the child never blocks on a full pipe.
  WriteFile(inPath, stdinText);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // A failed spawn leaves ExitCode at -1 and Out empty.
  if (rc != 0) {
    result.Err = "cannot start " + argv[0];
    return result;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal keeps ExitCode at -1, yet its output files are still read.
  if (WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
  result.Out = ReadFile(outPath);
  result.Err = ReadFile(errPath);
  return result;
}

// The value of one "Key: value" line of pdfinfo's output ("" when absent).
std::string InfoValue(const std::string& info, const std::string& key) {
  size_t at = 0;
  while (at < info.size()) {
    size_t end = info.find('\n', at);
    if (end == std::string::npos) end = info.size();
    const std::string line = info.substr(at, end - at);
    // For key "Pages", the line "Pages:   3" yields "3", while "PagesX:" does not match because
    // the colon is part of the prefix.
    if (line.rfind(key + ":", 0) == 0) {
      const size_t value = line.find_first_not_of(' ', key.size() + 1);
      return value == std::string::npos ? std::string() : line.substr(value);
    }
    at = end + 1;
  }
  return {};
}

std::string KorvelBin() { return KORVEL_BIN; }

std::string SourceDir() { return KORVEL_SOURCE_DIR; }

bool HaveProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::stringstream ss(path);
  std::string dir;
  while (std::getline(ss, dir, ':')) {
    // Empty PATH entries are skipped, not taken as the current folder.
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::string FontToolsPython() {
  // Debian's python3 carries python3-fonttools; another python3 may come first on PATH.
  for (const char* candidate : {"/usr/bin/python3", "python3"}) {
    ProcessResult r = RunProcess({candidate, "-c", "import fontTools"});
    if (r.ExitCode == 0) return candidate;
  }
  return {};
}

}  // namespace korvel::test
