#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "rtl/AtomicFile.h"
#include "rtl/Exception.h"
#include "rtl/TextFile.h"
#include "support/TestSupport.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

int EntriesIn(const std::string& folder) {
  int entries = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(folder)) ++entries;
  return entries;
}

TEST(AtomicFile, SpecialFilesAreWrittenNotReplaced) {
  // A FIFO is written through; a reader on the other end gets every byte.
  test::TempDir dir;
  const std::string fifo = dir.File("out.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = ReadFileBytes(fifo); });
  std::string pdf(300000, 'x');
  WriteFileAtomic(fifo, pdf);
  reader.join();
  EXPECT_EQ(received, pdf);
  struct stat st {};
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(EntriesIn(dir.Path()), 1);

  // A pipe reached through the process's descriptors, as /dev/stdout is in a pipeline.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::thread pipeReader([&] { received = ReadFileBytes("/dev/fd/" + std::to_string(fds[0])); });
  {
    TAtomicFile out("/dev/fd/" + std::to_string(fds[1]));
    ::close(fds[1]);
    out.Write(pdf);
    out.Commit();
  }
  pipeReader.join();
  ::close(fds[0]);
  EXPECT_EQ(received, pdf);

  // A device stays a device (as root a rename would turn /dev/null into a file). A
  // private null device keeps a faulty writer from replacing the system's own.
  const std::string device = dir.File("null");
  if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "mknod needs root";
  WriteFileAtomic(device, "%PDF-1.4");
  TAtomicFile streamed(device);
  streamed.Write("%PDF-1.4");
  streamed.Commit();
  ASSERT_EQ(::stat(device.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(EntriesIn(dir.Path()), 2);
}

TEST(AtomicFile, LinksAreFollowedAndModesKept) {
  test::TempDir dir;
  fs::create_directory(dir.File("real"));
  const std::string target = dir.File("real/out.pdf");
  WriteFileAtomic(target, "old");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  // A relative link in another folder, and a link to that link.
  fs::create_symlink("real/out.pdf", dir.File("link.pdf"));
  fs::create_symlink("link.pdf", dir.File("link2.pdf"));

  WriteFileAtomic(dir.File("link2.pdf"), "new");
  EXPECT_TRUE(fs::is_symlink(dir.File("link.pdf")));
  EXPECT_TRUE(fs::is_symlink(dir.File("link2.pdf")));
  EXPECT_EQ(test::ReadFile(target), "new");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(EntriesIn(dir.File("real")), 1);

  // A dangling link creates the file it names.
  fs::create_symlink("real/fresh.pdf", dir.File("dangling.pdf"));
  WriteFileAtomic(dir.File("dangling.pdf"), "fresh");
  EXPECT_TRUE(fs::is_symlink(dir.File("dangling.pdf")));
  EXPECT_EQ(test::ReadFile(dir.File("real/fresh.pdf")), "fresh");
}

TEST(AtomicFile, LongNamesFitTheTemporaryName) {
  test::TempDir dir;
  for (size_t length : {243u, 250u, 255u}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 4, 'n') + ".pdf";
    WriteFileAtomic(dir.File(name), "first");
    WriteFileAtomic(dir.File(name), "second");
    EXPECT_EQ(test::ReadFile(dir.File(name)), "second");
  }
  EXPECT_EQ(EntriesIn(dir.Path()), 3);
}

// Runs `body` in a child process and returns its wait status.
template <class F>
int InChild(F body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST(AtomicFile, TemporaryFileIsRemovedWhenTheRunIsKilled) {
  test::TempDir dir;
  const rlimit noCore{0, 0};  // SIGQUIT, SIGXCPU and SIGXFSZ would dump a core
  ASSERT_EQ(::setrlimit(RLIMIT_CORE, &noCore), 0);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM}) {
    SCOPED_TRACE(strsignal(sig));
    const int status = InChild([&] {
      TAtomicFile file(dir.File("out.pdf"));
      file.Write("%PDF-1.4 partial");
      ::raise(sig);
      ::_exit(3);  // not reached: the signal ends the process
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(EntriesIn(dir.Path()), 0);
  }
}

TEST(AtomicFile, WritableFileInAReadOnlyFolderIsWrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
  test::TempDir dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  const std::string folder = dir.File("locked");
  fs::create_directory(folder);
  const std::string target = folder + "/out.pdf";
  WriteFileAtomic(target, "old");
  ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  // As an unprivileged user the folder takes no new file but the file may be written.
  const int status = InChild([&] {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    try {
      WriteFileAtomic(target, "new");
    } catch (const Exception&) {
      ::_exit(1);
    }
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(test::ReadFile(target), "new");
  EXPECT_EQ(EntriesIn(folder), 1);
}

// Runs `body` in a child process that may write `folder`'s files but not create files
// in it: as an unprivileged user when the tests run as root (who may write anywhere),
// otherwise with the folder made read-only for the time of the call.
template <class F>
int AsWriterOfFilesOnly(const std::string& folder, F body) {
  const bool root = ::geteuid() == 0;
  if (!root && ::chmod(folder.c_str(), 0555) != 0) return -1;
  const int status = InChild([&] {
    if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    body();
  });
  ::chmod(folder.c_str(), 0755);
  return status;
}

TEST(AtomicFile, InAReadOnlyFolderTheFileIsOverwrittenOnlyAtCommit) {
  test::TempDir dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  const std::string folder = dir.File("locked"), spool = dir.File("spool");
  fs::create_directory(folder);
  fs::create_directory(spool);
  ASSERT_EQ(::chmod(spool.c_str(), 0777), 0);
  const std::string target = folder + "/out.pdf";
  const std::string earlier = "%PDF-1.4 the earlier document, longer than the new one\n%%EOF\n";
  const struct {
    std::string TmpDir;  // where the bytes wait; a missing folder keeps them in memory
    bool Commit;
    std::string After;
  } cases[] = {
      {spool, false, earlier},
      {spool, true, "%PDF new"},
      {dir.File("missing"), false, earlier},
      {dir.File("missing"), true, "%PDF new"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.TmpDir + (c.Commit ? ", committed" : ", abandoned"));
    WriteFileAtomic(target, earlier);
    ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
    const int status = AsWriterOfFilesOnly(folder, [&] {
      ::setenv("TMPDIR", c.TmpDir.c_str(), 1);
      try {
        TAtomicFile file(target);
        file.Write("%PDF");
        file.Sync();
        // Until Commit the earlier file is whole: a run that fails now keeps it.
        if (test::ReadFile(target) != earlier) ::_exit(3);
        file.Write(" new");
        if (c.Commit) file.Commit();
      } catch (const Exception&) {
        ::_exit(1);
      }
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(test::ReadFile(target), c.After);
    EXPECT_EQ(EntriesIn(folder), 1);
    EXPECT_EQ(EntriesIn(spool), 0);
  }
}

}  // namespace
}  // namespace korvel
