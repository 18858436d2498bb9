#pragma once

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace korvel::test {

// Writes `bytes` into a file descriptor from another thread, then closes it. A
// reader that stops early ends the writing with EPIPE rather than a signal.
std::thread WriteAndClose(int fd, std::string bytes);

// A fresh folder under the system's temporary folder, removed with its contents
// when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return FPath; }
  std::string File(const std::string& name) const { return FPath + "/" + name; }

 private:
  std::string FPath;
};

// Sets (or, with a null value, removes) an environment variable for the lifetime of
// the object and restores the previous state afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* FName;
  std::optional<std::string> FOld;
};

struct ProcessResult {
  int ExitCode = -1;  // -1 when the program could not be started or was killed
  std::string Out;
  std::string Err;
};

// Runs a program with an argument vector (no shell) and collects its output.
// argv[0] is looked up on PATH when it has no slash.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& stdinText = {});

// The korvel program built with these tests.
std::string KorvelBin();

// The repository's top folder.
std::string SourceDir();

// A Python interpreter that can import fontTools, or "" when none is found.
std::string FontToolsPython();

// True when a program is found on PATH.
bool HaveProgram(const std::string& name);

// The value of one "Key: value" line of pdfinfo's output ("" when absent).
std::string InfoValue(const std::string& info, const std::string& key);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace korvel::test
