#include "platform/DocumentsFolder.h"

#include <cstdlib>
#include <fstream>

namespace korvel {

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// The value of XDG_DOCUMENTS_DIR in a user-dirs.dirs file: a shell-style line
// XDG_DOCUMENTS_DIR="$HOME/Documents" (only $HOME is expanded, as the format allows).
std::string FromUserDirs(const std::string& file, const std::string& home) {
  std::ifstream in(file);
  std::string line;
  std::string result;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DOCUMENTS_DIR=";
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string value = line.substr(start + key.size());
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t')) value.pop_back();
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    // A path cannot hold a NUL byte: the file system would see a different folder.
    if (value.find('\0') != std::string::npos) continue;
    if (value.rfind("$HOME", 0) == 0) {
      if (home.empty()) continue;
      value = home + value.substr(5);
    } else if (value.empty() || value.front() != '/') {
      continue;
    }
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    result = value;
  }
  return result;
}

}  // namespace

std::string DocumentsFolder() {
  const std::string home = Env("HOME");
  std::string config = Env("XDG_CONFIG_HOME");
  if (config.empty() && !home.empty()) config = home + "/.config";
  if (!config.empty()) {
    const std::string fromFile = FromUserDirs(config + "/user-dirs.dirs", home);
    if (!fromFile.empty()) return fromFile;
  }
  return home.empty() ? std::string() : home + "/Documents";
}

}  // namespace korvel
