#pragma once

// A stand-in for the external designer program: a small script that writes its
// working folder and its arguments into "<script>.record" and exits. While a file
// "<script>.hold" exists it waits before writing, so a test can see that the caller
// did not wait for it.

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace korvel::test {

struct TRecordedStart {
  std::string WorkDir;            // physical path of the working folder
  std::vector<std::string> Args;  // arguments after the program name
};

inline void WriteFakeDesigner(const std::string& Path) {
  std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  out << "#!/bin/sh\n"
         "me=\"$0\"\n"
         "while [ -e \"$me.hold\" ]; do sleep 0.02; done\n"
         "{ pwd -P; echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$me.tmp.$$\"\n"
         "mv \"$me.tmp.$$\" \"$me.record\"\n";
  out.close();
  ::chmod(Path.c_str(), 0755);
}

inline std::string RecordFile(const std::string& FakePath) { return FakePath + ".record"; }

// Waits for the fake's record (up to TimeoutMs) and reads it; nullopt when none came.
inline std::optional<TRecordedStart> WaitForRecord(const std::string& FakePath, int TimeoutMs = 20000) {
  const std::string file = RecordFile(FakePath);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (!std::filesystem::exists(file)) {
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream in(file);
  TRecordedStart r;
  std::string count;
  std::getline(in, r.WorkDir);
  std::getline(in, count);
  for (int i = 0, n = std::stoi(count); i < n; ++i) {
    std::string arg;
    std::getline(in, arg);
    r.Args.push_back(arg);
  }
  return r;
}

// The physical form of a folder path, as `pwd -P` prints it.
inline std::string PhysicalPath(const std::string& Folder) {
  return std::filesystem::canonical(Folder).string();
}

}  // namespace korvel::test
