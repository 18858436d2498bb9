// korvel render ended by a signal while it writes: no temporary file stays beside the
// output, the file that was there before is untouched, and the program ends by the
// signal itself, as it would have without the cleanup.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TestSupport.h"

extern char** environ;

namespace korvel::test {
namespace {

namespace fs = std::filesystem;

// One band per record, a few texts in each: a run of a few seconds, long enough to be
// interrupted while it writes (about 1500 pages).
const char* const kListReport = R"({"version": "2.0",
  "page": {"width": 400, "height": 1240, "margin": 10},
  "bands": [
    {"type": "MasterData", "height": 30, "elements": [
      {"type": "Label", "left": 0, "top": 0, "width": 180, "height": 15,
       "text": "[n] [UPPER(name)] [FORMAT('%.2f', amount)]", "fontName": "Liberation Sans"},
      {"type": "Label", "left": 200, "top": 0, "width": 180, "height": 15,
       "text": "[LOWER(name)] [FORMAT('%.3f', amount * 1.2)]", "fontName": "Liberation Serif"},
      {"type": "Label", "left": 0, "top": 15, "width": 180, "height": 15,
       "text": "Total so far [FORMAT('%.2f', SUM(amount))]", "fontName": "Liberation Sans"},
      {"type": "Label", "left": 200, "top": 15, "width": 180, "height": 15,
       "text": "[n] of [COUNT()]", "fontName": "Liberation Mono"}]},
    {"type": "PageFooter", "height": 20, "elements": [
      {"type": "Label", "left": 0, "top": 0, "width": 250, "height": 20,
       "text": "Page [PageNo] of [TotalPages]", "fontName": "Liberation Sans"}]}
  ]})";

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

// Signals that end a process by default, each sent while the document is written.
const int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGXCPU, SIGALRM, SIGUSR1};

// Starts a program with kSignals at their default actions (a test runner started in
// the background may ignore SIGINT or SIGHUP, and children inherit that), standard
// input empty and standard output and error into files.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& outFile, const std::string& errFile) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/zero", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (const int sig : kSignals) sigaddset(&defaults, sig);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : -1;
}

TEST(RenderSignals, InterruptedRunLeavesNoTemporaryFileAndKeepsTheEarlierOutput) {
  TempDir dir;
  fs::create_directory(dir.File("in"));
  fs::create_directory(dir.File("out"));
  WriteFile(dir.File("in/list.json"), kListReport);
  std::string csv = "n,name,amount\n";
  for (int i = 1; i <= 60000; ++i) csv += std::to_string(i) + ",customer " + std::to_string(i % 97) + "," +
                                          std::to_string(i % 1000) + ".25\n";
  WriteFile(dir.File("in/list.csv"), csv);
  const std::string output = dir.File("out/list.pdf");
  const std::string earlier = "%PDF-1.4 an earlier document\n";
  WriteFile(output, earlier);

  // SIGQUIT, SIGXCPU and SIGXFSZ would dump a core: none is written.
  const rlimit noCore{0, 0};
  ASSERT_EQ(::setrlimit(RLIMIT_CORE, &noCore), 0);
  for (const int sig : kSignals) {
    SCOPED_TRACE(strsignal(sig));
    const pid_t pid = Spawn({KorvelBin(), "render", dir.File("in/list.json"), "-o", output, "--data",
                             "=" + dir.File("in/list.csv"), "--quiet"},
                            dir.File("in/stdout"), dir.File("in/stderr"));
    ASSERT_GT(pid, 0);
    // Waits until the document is being written: its temporary file has appeared.
    int status = 0;
    bool exited = false, writing = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!writing && !exited && std::chrono::steady_clock::now() < deadline) {
      writing = Entries(dir.File("out")).size() > 1;
      if (!writing) {
        exited = ::waitpid(pid, &status, WNOHANG) == pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    if (!exited) {
      ASSERT_EQ(::kill(pid, sig), 0);
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    }
    ASSERT_TRUE(writing) << "the run ended before it wrote: " << ReadFile(dir.File("in/stderr"));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
    EXPECT_EQ(Entries(dir.File("out")), std::vector<std::string>{"list.pdf"});
    EXPECT_EQ(ReadFile(output), earlier);
  }
}

}  // namespace
}  // namespace korvel::test
