#pragma once

#include <string>
#include <string_view>

namespace korvel {

// A file written piece by piece under a temporary name beside its target and renamed
// into place by Commit, so that nobody ever sees a partial file. Without Commit (an
// error, a cancelled run) the temporary file is removed again and a file that was
// there before stays as it was. Errors raise Exception naming the target file.
//
// What is at the path decides how it is written:
// - a symbolic link is followed, and the file it points to is replaced;
// - a device, FIFO or socket (/dev/null, /dev/stdout, a named pipe) is opened and
//   written directly, never replaced;
// - a regular file that is replaced keeps its permission bits (and, where allowed, its
//   owner);
// - when the folder is not writable but the file is, the file is overwritten in place,
//   but only at Commit: until then the bytes are kept aside (in an unnamed file in
//   $TMPDIR, or in memory when that cannot be made), so that a run that fails leaves
//   the earlier file byte for byte. Only a failure while copying at Commit (a full
//   disk) can leave it incomplete.
// The temporary name stays within the file system's name limit however long the
// target's name is. While a temporary file exists it is removed if the process is
// ended by a signal whose default action ends it (SIGHUP, SIGINT, SIGQUIT, SIGTERM,
// SIGPIPE, SIGALRM, SIGXCPU, SIGXFSZ and the like), when no other handler for it is
// installed; the signal is then raised again, so the process ends as it would have.
// Nothing can remove it after SIGKILL.
//
// TPathLinks::Replace changes the first two rules for files that this program owns
// by name (a file it writes beside another program, in a folder others may have
// touched): a symbolic link, FIFO, socket or device at the path is replaced by a new
// regular file, and nothing is written through it.
enum class TPathLinks { Follow, Replace };

class TAtomicFile {
 public:
  // NewFileMode: the permission bits of a file that was not there before (less the
  // umask); a replaced file keeps its own.
  explicit TAtomicFile(std::string Path, unsigned NewFileMode = 0666, TPathLinks Links = TPathLinks::Follow);
  ~TAtomicFile();
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;

  void Write(std::string_view Bytes);
  // Flushes what is written to the storage device (for files whose loss after a power
  // failure matters more than the time it takes). Special files are not flushed.
  void Sync();
  // Closes the file and, when written under a temporary name, renames it to the
  // target. Called once.
  void Commit();

  const std::string& Path() const { return FPath; }

 private:
  void Discard() noexcept;

  std::string FPath;      // as given, for messages
  std::string FTarget;    // after following symbolic links
  std::string FTempPath;  // empty when written directly
  int FSlot = -1;         // place in the list of live temporary files
  int FFd = -1;
  bool FCommitted = false;
  // Overwriting in place: FFd is the target, opened without truncating it; the bytes
  // wait in FSpoolFd (an unnamed file) or, without one, in FSpoolMemory.
  bool FInPlace = false;
  bool FSyncAtCommit = false;
  int FSpoolFd = -1;
  std::string FSpoolMemory;

  void WriteAll(int Fd, std::string_view Bytes);
  void CopySpoolToTarget();
};

}  // namespace korvel
