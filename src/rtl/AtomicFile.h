#pragma once

#include <string>
#include <string_view>

namespace korvel {

// A file written piece by piece under a temporary name beside its target and renamed
// into place by Commit, so that nobody ever sees a partial file. Without Commit (an
// error, a cancelled run) the temporary file is removed again and a file that was
// there before stays as it was. Errors raise Exception naming the target file.
class TAtomicFile {
 public:
  // Creates the temporary file (with the permissions a new file gets).
  explicit TAtomicFile(std::string Path);
  ~TAtomicFile();
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;

  void Write(std::string_view Bytes);
  // Closes the temporary file and renames it to the target. Called once.
  void Commit();

  const std::string& Path() const { return FPath; }

 private:
  void Discard() noexcept;

  std::string FPath;
  std::string FTempPath;
  int FFd = -1;
  bool FCommitted = false;
};

}  // namespace korvel
