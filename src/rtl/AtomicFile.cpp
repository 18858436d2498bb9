#include "rtl/AtomicFile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <random>

#include "rtl/Exception.h"

namespace korvel {

namespace {

std::string ErrnoText(int err) { return std::strerror(err); }

// Temporary files alive in this process, removed by the handler of the signals that
// end a process (kTerminatingSignals). The handler reads only these fixed arrays and
// calls only unlink, signal and raise.
constexpr int kMaxLiveTemps = 64;
char gLiveTemps[kMaxLiveTemps][PATH_MAX];
std::atomic<bool> gLiveUsed[kMaxLiveTemps];
std::mutex gLiveMutex;
bool gHandlerInstalled = false;

// Signals whose default action ends the process and that come from outside it: a
// closed terminal (SIGHUP), the keyboard (SIGINT, SIGQUIT), kill (SIGTERM, SIGUSR1,
// SIGUSR2), a reader that went away (SIGPIPE), alarms and resource limits (SIGALRM,
// SIGVTALRM, SIGXCPU, SIGXFSZ). SIGKILL cannot be caught.
constexpr int kTerminatingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2,
                                       SIGPIPE, SIGALRM, SIGVTALRM, SIGXCPU, SIGXFSZ};

extern "C" void RemoveLiveTempsAndReraise(int sig) {
  for (int i = 0; i < kMaxLiveTemps; ++i)
    if (gLiveUsed[i].load()) ::unlink(gLiveTemps[i]);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// Installs the handler for a signal that nobody else handles.
void InstallHandler(int sig) {
  struct sigaction old {};
  if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO)) return;
  struct sigaction act {};
  act.sa_handler = RemoveLiveTempsAndReraise;
  sigemptyset(&act.sa_mask);
  ::sigaction(sig, &act, nullptr);
}

void InstallHandlersOnce() {
  std::lock_guard<std::mutex> lock(gLiveMutex);
  if (gHandlerInstalled) return;
  for (int sig : kTerminatingSignals) InstallHandler(sig);
  gHandlerInstalled = true;
}

// Holds the terminating signals back from this thread while a temporary file is
// created and noted, so that none ends the process between the two and leaves the file
// behind; one that comes meanwhile is delivered when the scope ends.
class TSignalsHeld {
 public:
  TSignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kTerminatingSignals) sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, &FOld);
  }
  ~TSignalsHeld() { pthread_sigmask(SIG_SETMASK, &FOld, nullptr); }
  TSignalsHeld(const TSignalsHeld&) = delete;
  TSignalsHeld& operator=(const TSignalsHeld&) = delete;

 private:
  sigset_t FOld;
};

int RegisterLiveTemp(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  std::lock_guard<std::mutex> lock(gLiveMutex);
  for (int i = 0; i < kMaxLiveTemps; ++i) {
    if (gLiveUsed[i].load()) continue;
    std::memcpy(gLiveTemps[i], path.c_str(), path.size() + 1);
    gLiveUsed[i].store(true);
    return i;
  }
  return -1;
}

void UnregisterLiveTemp(int slot) {
  if (slot < 0) return;
  std::lock_guard<std::mutex> lock(gLiveMutex);
  gLiveUsed[slot].store(false);
}

// Follows symbolic links at the end of the path (a bounded number of them), so that a
// link is kept and the file it points to is replaced. A dangling link names the file
// that will be created.
std::string FollowLinks(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path current(path);
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current.string();
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
    if (n < 0) return current.string();
    link.resize(static_cast<size_t>(n));
    const fs::path next(link);
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  throw Exception("Cannot create file \"" + path + "\": " + ErrnoText(ELOOP));
}

// An unnamed file in $TMPDIR (or /tmp) that holds the bytes of a file overwritten in
// place until Commit; -1 when none can be made there.
int OpenSpool() {
  const char* env = std::getenv("TMPDIR");
  const std::string dir = env != nullptr && *env != '\0' ? env : "/tmp";
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = dir + "/.~spool.XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

// The longest part of the target's name that goes into the temporary name, so that
// ".~NAME.NNNNNN.tmp" stays within NAME_MAX.
constexpr size_t kMaxNameInTemp = NAME_MAX - 16;

}  // namespace

TAtomicFile::TAtomicFile(std::string Path, unsigned NewFileMode, TPathLinks Links) : FPath(std::move(Path)) {
  namespace fs = std::filesystem;
  const bool replaceLinks = Links == TPathLinks::Replace;
  struct stat st {};
  bool exists = (replaceLinks ? ::lstat(FPath.c_str(), &st) : ::stat(FPath.c_str(), &st)) == 0;
  if (exists && S_ISDIR(st.st_mode)) throw Exception("Cannot create file \"" + FPath + "\": " + ErrnoText(EISDIR));
  if (replaceLinks) {
    // Whatever is not a regular file is replaced by the new file, never written through.
    FTarget = FPath;
    exists = exists && S_ISREG(st.st_mode);
  } else {
    // A device, FIFO or socket, or a file reached through the process's own descriptors
    // (/dev/stdout, /proc/self/fd/N): written as it is, never replaced by a new file.
    const bool ofProcess = FPath.rfind("/dev/", 0) == 0 || FPath.rfind("/proc/", 0) == 0;
    if (exists && (!S_ISREG(st.st_mode) || ofProcess)) {
      FFd = ::open(FPath.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (S_ISREG(st.st_mode) ? O_TRUNC : 0));
      if (FFd < 0) throw Exception("Cannot open file \"" + FPath + "\": " + ErrnoText(errno));
      return;
    }
    FTarget = FollowLinks(FPath);
    exists = ::stat(FTarget.c_str(), &st) == 0;
  }

  const fs::path target(FTarget);
  std::string name = target.filename().string();
  if (name.size() > kMaxNameInTemp) name.resize(kMaxNameInTemp);
  std::random_device rd;
  int createErr = 0;
  InstallHandlersOnce();
  const TSignalsHeld held;
  // A fresh name that no other writer uses at the same moment.
  for (int attempt = 0; attempt < 100 && FFd < 0; ++attempt) {
    const fs::path temp = target.parent_path() / (".~" + name + "." + std::to_string(rd() % 1000000) + ".tmp");
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                            static_cast<mode_t>(NewFileMode & 07777));
    if (fd >= 0) {
      FFd = fd;
      FTempPath = temp.string();
    } else if (errno != EEXIST) {
      createErr = errno;
      break;
    }
  }
  if (FFd < 0 && createErr == 0)
    throw Exception("Cannot create file \"" + FPath + "\": no free temporary name beside it");
  if (FFd < 0) {
    // The folder takes no new file; a file there that may be written is written in place.
    if (exists && (createErr == EACCES || createErr == EPERM || createErr == EROFS) &&
        ::access(FTarget.c_str(), W_OK) == 0) {
      // Opened now, so that a file that cannot be written fails before the run; not
      // truncated, since nothing reaches it before Commit.
      FFd = ::open(FTarget.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (replaceLinks ? O_NOFOLLOW : 0));
      if (FFd >= 0) {
        FInPlace = true;
        FSpoolFd = OpenSpool();
        return;
      }
      createErr = errno;
    }
    throw Exception("Cannot create file \"" + FPath + "\": " + ErrnoText(createErr));
  }
  FSlot = RegisterLiveTemp(FTempPath);
  if (exists) {
    // The replacement keeps the permissions and, where allowed, the owner of the file.
    // (Changing the owner fails for a user who may not give files away; the mode is
    // set afterwards since a change of owner clears the set-id bits.)
    if (::fchown(FFd, st.st_uid, st.st_gid) != 0) {
      // Kept with the writer as owner.
    }
    ::fchmod(FFd, st.st_mode & 07777);
  }
}

TAtomicFile::~TAtomicFile() {
  if (!FCommitted) Discard();
}

void TAtomicFile::Discard() noexcept {
  if (FFd >= 0) {
    ::close(FFd);
    FFd = -1;
  }
  if (FSpoolFd >= 0) {
    ::close(FSpoolFd);
    FSpoolFd = -1;
  }
  std::string().swap(FSpoolMemory);
  if (!FTempPath.empty()) {
    ::unlink(FTempPath.c_str());
    FTempPath.clear();
  }
  UnregisterLiveTemp(FSlot);
  FSlot = -1;
}

void TAtomicFile::WriteAll(int Fd, std::string_view Bytes) {
  while (!Bytes.empty()) {
    const ssize_t n = ::write(Fd, Bytes.data(), Bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      Discard();
      throw Exception("Cannot write file \"" + FPath + "\": " + ErrnoText(err));
    }
    Bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void TAtomicFile::Write(std::string_view Bytes) {
  if (FFd < 0) throw Exception("Cannot write file \"" + FPath + "\": it is closed");
  if (!FInPlace) return WriteAll(FFd, Bytes);
  if (FSpoolFd >= 0) return WriteAll(FSpoolFd, Bytes);
  try {
    FSpoolMemory.append(Bytes);
  } catch (const std::bad_alloc&) {
    Discard();
    throw Exception("Cannot write file \"" + FPath + "\": not enough memory to hold it until it is complete");
  }
}

// Overwrites the target with the bytes kept aside, from its start, and cuts it to
// their length.
void TAtomicFile::CopySpoolToTarget() {
  auto fail = [this](int err) {
    Discard();
    throw Exception("Cannot write file \"" + FPath + "\": " + ErrnoText(err));
  };
  off_t total = 0;
  if (FSpoolFd >= 0) {
    if (::lseek(FSpoolFd, 0, SEEK_SET) != 0) fail(errno);
    std::string buffer(size_t{1} << 16, '\0');
    while (true) {
      const ssize_t n = ::read(FSpoolFd, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail(errno);
      if (n == 0) break;
      WriteAll(FFd, std::string_view(buffer.data(), static_cast<size_t>(n)));
      total += n;
    }
  } else {
    WriteAll(FFd, FSpoolMemory);
    total = static_cast<off_t>(FSpoolMemory.size());
  }
  if (::ftruncate(FFd, total) != 0) fail(errno);
  if (FSyncAtCommit && ::fsync(FFd) != 0 && errno != EINVAL && errno != EROFS) fail(errno);
  if (FSpoolFd >= 0) ::close(FSpoolFd);
  FSpoolFd = -1;
  std::string().swap(FSpoolMemory);
}

void TAtomicFile::Sync() {
  if (FFd < 0) throw Exception("Cannot write file \"" + FPath + "\": it is closed");
  if (FInPlace) {
    FSyncAtCommit = true;  // the file gets its bytes at Commit
    return;
  }
  // Pipes, terminals and devices take no flush (EINVAL); there is nothing to keep.
  if (::fsync(FFd) != 0 && errno != EINVAL && errno != EROFS) {
    const int err = errno;
    Discard();
    throw Exception("Cannot write file \"" + FPath + "\": " + ErrnoText(err));
  }
}

void TAtomicFile::Commit() {
  if (FFd < 0) throw Exception("Cannot write file \"" + FPath + "\": it is closed");
  if (FInPlace) CopySpoolToTarget();
  const int fd = FFd;
  FFd = -1;
  if (::close(fd) != 0) {
    const int err = errno;
    Discard();
    throw Exception("Cannot write file \"" + FPath + "\": " + ErrnoText(err));
  }
  if (!FTempPath.empty() && std::rename(FTempPath.c_str(), FTarget.c_str()) != 0) {
    const int err = errno;
    Discard();
    throw Exception("Cannot write file \"" + FPath + "\": " + ErrnoText(err));
  }
  FTempPath.clear();
  UnregisterLiveTemp(FSlot);
  FSlot = -1;
  FCommitted = true;
}

}  // namespace korvel
