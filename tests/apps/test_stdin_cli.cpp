// Reports and data read from /dev/stdin through a pipe, and paths that are folders.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"

extern char** environ;

namespace korvel::test {
namespace {

// Runs a program whose standard input is a pipe fed with `input` (RunProcess gives
// it a regular file instead).
ProcessResult RunWithPipedInput(const std::vector<std::string>& argv, const std::string& input) {
  ProcessResult result;
  TempDir dir;
  const std::string outPath = dir.File("out"), errPath = dir.File("err");
  int fds[2];
  if (::pipe(fds) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  if (rc != 0) {
    ::close(fds[1]);
    result.Err = "cannot start " + argv[0];
    return result;
  }
  // Written from another thread, so input larger than the pipe cannot block both sides.
  // SIGPIPE is blocked there: a program that stops reading ends the writing with EPIPE.
  std::thread writer([&] {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    for (size_t done = 0; done < input.size();) {
      const ssize_t n = ::write(fds[1], input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(fds[1]);
  });
  int status = 0;
  ::waitpid(pid, &status, 0);
  writer.join();
  if (WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
  result.Out = ReadFile(outPath);
  result.Err = ReadFile(errPath);
  return result;
}

// A listing of order lines over the default data source; the padding makes the file
// larger than a pipe holds at once.
std::string OrdersReport() {
  return R"({"version": "2.0", "page": {"width": 300, "height": 400, "margin": 10},
  "bands": [
    {"type": "MasterData", "height": 20, "elements": [
      {"type": "Label", "left": 0, "top": 0, "width": 250, "height": 20,
       "text": "[customer] [amount]", "fontName": "Liberation Sans"}]}
  ],
  "designerNotes": ")" + std::string(100000, 'x') + R"("})";
}

TEST(StdinCli, ReportFromAPipe) {
  const ProcessResult r = RunWithPipedInput({KorvelBin(), "check", "/dev/stdin"}, OrdersReport());
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("/dev/stdin: report definition version 2.0"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("page 300 x 400 pt"), std::string::npos) << r.Out;
}

TEST(StdinCli, CsvDataFromAPipe) {
  if (!HaveProgram("pdftotext")) GTEST_SKIP() << "poppler-utils are needed";
  TempDir dir;
  WriteFile(dir.File("orders.json"), OrdersReport());
  const std::string out = dir.File("orders.pdf");
  const ProcessResult r = RunWithPipedInput(
      {KorvelBin(), "render", dir.File("orders.json"), "-o", out, "--quiet", "--data", "=csv:/dev/stdin"},
      "customer,amount\nAnkara,10.5\nBursa,20.25\n");
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const std::string text = RunProcess({"pdftotext", out, "-"}).Out;
  EXPECT_NE(text.find("Ankara 10.5"), std::string::npos) << text;
  EXPECT_NE(text.find("Bursa 20.25"), std::string::npos) << text;
}

// Feeds a FIFO with Text once, as a program behind <(...) does. A reader that opens it
// again finds no writer: after ten seconds it is given an end of file (and counted)
// rather than waiting for ever, so a program that reads twice fails instead of
// hanging the test.
class TFifoFeeder {
 public:
  TFifoFeeder(const std::string& Path, std::string Text) : FPath(Path) {
    if (::mkfifo(Path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    FThread = std::thread([this, text = std::move(Text)] {
      sigset_t pipeSignal;
      sigemptyset(&pipeSignal);
      sigaddset(&pipeSignal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
      const int fd = ::open(FPath.c_str(), O_WRONLY);
      for (size_t done = 0; fd >= 0 && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      if (fd >= 0) ::close(fd);
      // A reader that is still busy with the first opening is given time to finish.
      const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!FStop && std::chrono::steady_clock::now() < patience)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      while (!FStop) {
        const int again = ::open(FPath.c_str(), O_WRONLY | O_NONBLOCK);
        if (again >= 0) {
          ++FReopened;
          ::close(again);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  ~TFifoFeeder() {
    FStop = true;
    // A writer still waiting for its first reader is released by one.
    const int fd = ::open(FPath.c_str(), O_RDONLY | O_NONBLOCK);
    FThread.join();
    if (fd >= 0) ::close(fd);
  }
  int Reopened() const { return FReopened; }

 private:
  std::string FPath;
  std::atomic<bool> FStop{false};
  std::atomic<int> FReopened{0};
  std::thread FThread;
};

TEST(StdinCli, ReportsFromFifosAreReadOnce) {
  TempDir dir;
  {
    TFifoFeeder fifo(dir.File("check.fifo"), OrdersReport());
    const ProcessResult r = RunProcess({KorvelBin(), "check", dir.File("check.fifo")});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Out.find("report definition version 2.0"), std::string::npos) << r.Out;
    EXPECT_EQ(fifo.Reopened(), 0);
  }
  // Two reports from FIFOs into one document, and one alone.
  WriteFile(dir.File("orders.csv"), "customer,amount\nAnkara,10.5\n");
  for (int reports : {2, 1}) {
    std::vector<std::unique_ptr<TFifoFeeder>> fifos;
    std::vector<std::string> argv = {KorvelBin(), "render"};
    for (int i = 0; i < reports; ++i) {
      const std::string name = dir.File("r" + std::to_string(reports) + std::to_string(i) + ".fifo");
      fifos.push_back(std::make_unique<TFifoFeeder>(name, OrdersReport()));
      argv.push_back(name);
    }
    const std::string out = dir.File("out" + std::to_string(reports) + ".pdf");
    for (const char* a : {"-o", out.c_str(), "--quiet", "--data"}) argv.push_back(a);
    argv.push_back("=" + dir.File("orders.csv"));
    const ProcessResult r = RunProcess(argv);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_TRUE(std::filesystem::exists(out));
    for (const auto& f : fifos) EXPECT_EQ(f->Reopened(), 0) << reports;
  }
}

TEST(StdinCli, FoldersAreRefusedByName) {
  TempDir dir;
  const std::string folder = dir.File("orders.json");
  std::filesystem::create_directory(folder);
  WriteFile(dir.File("report.json"), OrdersReport());
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"check", folder}, "korvel check: Cannot open file \"" + folder + "\": Is a directory\n"},
      {{"render", folder, "-o", dir.File("out.pdf")},
       "korvel render: Cannot open file \"" + folder + "\": Is a directory\n"},
      {{"render", dir.File("report.json"), "-o", dir.File("out.pdf"), "--data", "=" + folder},
       "korvel render: the default data source: Cannot open file \"" + folder + "\": Is a directory\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {KorvelBin()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ProcessResult r = RunProcess(argv);
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    EXPECT_EQ(r.Err, c.err);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.pdf")));
}

}  // namespace
}  // namespace korvel::test
