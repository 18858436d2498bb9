#include "rtl/TextFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "rtl/AtomicFile.h"
#include "rtl/Exception.h"

namespace korvel {

namespace {

std::string ErrnoText() { return std::strerror(errno); }

// A file descriptor closed when the object goes.
class TFileDescriptor {
 public:
  explicit TFileDescriptor(int fd) : FFd(fd) {}
  ~TFileDescriptor() {
    if (FFd >= 0) ::close(FFd);
  }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  int Get() const { return FFd; }

 private:
  int FFd;
};

// Why a file of this kind is not read, or nullptr when it is read: regular files,
// pipes and FIFOs, and terminals are; directories and other devices are not.
const char* RefusedKind(const struct stat& st, int fd) {
  if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  if (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return nullptr;
  if (S_ISCHR(st.st_mode) && ::isatty(fd)) return nullptr;
  return "not a regular file or a pipe";
}

// A bound as messages give it: "256 MiB", or bytes below one MiB.
std::string BoundText(std::size_t maxBytes) {
  if (maxBytes >= (std::size_t{1} << 20) && maxBytes % (std::size_t{1} << 20) == 0)
    return std::to_string(maxBytes >> 20) + " MiB";
  return std::to_string(maxBytes) + " bytes";
}

void CheckSize(const std::string& path, const struct stat& st, std::size_t maxBytes) {
  if (S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) > maxBytes)
    throw Exception("Cannot read file \"" + path + "\": it has " + std::to_string(st.st_size) +
                    " bytes, more than the " + BoundText(maxBytes) + " such a file may have");
}

std::string ReadWholeFile(const std::string& path, std::size_t maxBytes, bool regularOnly) {
  // A FIFO blocks here until a writer opens it, as any reader of a FIFO does, unless
  // only regular files are read: then the open does not wait and fstat refuses it.
  const int flags = O_RDONLY | O_CLOEXEC | (regularOnly ? O_NONBLOCK : 0);
  TFileDescriptor fd(::open(path.c_str(), flags));
  if (fd.Get() < 0) throw Exception("Cannot open file \"" + path + "\": " + ErrnoText());
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) throw Exception("Cannot read file \"" + path + "\": " + ErrnoText());
  if (regularOnly && !S_ISREG(st.st_mode))
    throw Exception("Cannot open file \"" + path + "\": " +
                    (S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file"));
  if (const char* refused = RefusedKind(st, fd.Get()))
    throw Exception("Cannot open file \"" + path + "\": " + refused);
  CheckSize(path, st, maxBytes);

  // Read to the end rather than trusting the size: pipes have none, and a file may
  // change while it is read.
  std::string bytes;
  if (S_ISREG(st.st_mode) && st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size) + 1);
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
    if (n > 0) {
      if (static_cast<std::size_t>(n) > maxBytes - bytes.size())
        throw Exception("Cannot read file \"" + path + "\": it holds more than the " + BoundText(maxBytes) +
                        " such a file may have");
      bytes.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      throw Exception("Cannot read file \"" + path + "\": " + ErrnoText());
    }
  }
  return bytes;
}

}  // namespace

std::string ReadFileBytes(const std::string& path, std::size_t maxBytes) {
  return ReadWholeFile(path, maxBytes, false);
}

std::string ReadRegularFileBytes(const std::string& path, std::size_t maxBytes) {
  return ReadWholeFile(path, maxBytes, true);
}

void CheckFileSize(const std::string& path, std::size_t maxBytes) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) CheckSize(path, st, maxBytes);
}

void CheckRegularFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) throw Exception("\"" + path + "\" is a directory");
  if (!S_ISREG(st.st_mode)) throw Exception("\"" + path + "\" is not a regular file");
}

std::string_view StripUtf8Bom(std::string_view text) {
  if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) text.remove_prefix(kUtf8Bom.size());
  return text;
}

std::string ReadUtf8TextFile(const std::string& path) {
  std::string bytes = ReadFileBytes(path);
  if (std::string_view(bytes).substr(0, kUtf8Bom.size()) == kUtf8Bom) bytes.erase(0, kUtf8Bom.size());
  return bytes;
}

void WriteFileAtomic(const std::string& path, std::string_view bytes) {
  TAtomicFile file(path);
  file.Write(bytes);
  file.Commit();
}

void WriteUtf8TextFile(const std::string& path, std::string_view text, bool withBom) {
  if (!withBom) return WriteFileAtomic(path, text);
  std::string bytes;
  bytes.reserve(kUtf8Bom.size() + text.size());
  bytes.append(kUtf8Bom);
  bytes.append(text);
  WriteFileAtomic(path, bytes);
}

}  // namespace korvel
