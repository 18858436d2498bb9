#include "rtl/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "rtl/Exception.h"

namespace korvel {

namespace {

std::string ErrnoText(int err) { return std::strerror(err); }

}  // namespace

TAtomicFile::TAtomicFile(std::string Path) : FPath(std::move(Path)) {
  namespace fs = std::filesystem;
  const fs::path target(FPath);
  std::random_device rd;
  // A fresh name that no other writer uses at the same moment.
  for (int attempt = 0; attempt < 100 && FFd < 0; ++attempt) {
    const fs::path temp =
        target.parent_path() / (".~" + target.filename().string() + "." + std::to_string(rd() % 1000000) + ".tmp");
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      FFd = fd;
      FTempPath = temp.string();
    } else if (errno != EEXIST) {
      throw Exception("Cannot create file \"" + FPath + "\": " + ErrnoText(errno));
    }
  }
  if (FFd < 0) throw Exception("Cannot create file \"" + FPath + "\": no free temporary name beside it");
}

TAtomicFile::~TAtomicFile() {
  if (!FCommitted) Discard();
}

void TAtomicFile::Discard() noexcept {
  if (FFd >= 0) {
    ::close(FFd);
    FFd = -1;
  }
  if (!FTempPath.empty()) {
    ::unlink(FTempPath.c_str());
    FTempPath.clear();
  }
}

void TAtomicFile::Write(std::string_view Bytes) {
  if (FFd < 0) throw Exception("Cannot write file \"" + FPath + "\": it is closed");
  while (!Bytes.empty()) {
    const ssize_t n = ::write(FFd, Bytes.data(), Bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      Discard();
      throw Exception("Cannot write file \"" + FPath + "\": " + ErrnoText(err));
    }
    Bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void TAtomicFile::Commit() {
  if (FFd < 0) throw Exception("Cannot write file \"" + FPath + "\": it is closed");
  const int fd = FFd;
  FFd = -1;
  if (::close(fd) != 0) {
    const int err = errno;
    Discard();
    throw Exception("Cannot write file \"" + FPath + "\": " + ErrnoText(err));
  }
  if (std::rename(FTempPath.c_str(), FPath.c_str()) != 0) {
    const int err = errno;
    Discard();
    throw Exception("Cannot write file \"" + FPath + "\": " + ErrnoText(err));
  }
  FTempPath.clear();
  FCommitted = true;
}

}  // namespace korvel
