#include "rtl/Paths.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace korvel {

namespace {

size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

}  // namespace

std::string ExtractFilePath(const std::string& path) {
  const size_t pos = LastSeparator(path);
  if (pos == std::string::npos) return {};
  if (pos == 0) return path.substr(0, 1);
  return path.substr(0, pos);
}

std::string ExtractFileName(const std::string& path) {
  const size_t pos = LastSeparator(path);
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string ExtractFileExt(const std::string& path) {
  const std::string name = ExtractFileName(path);
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return {};
  return name.substr(dot);
}

bool IsAbsolutePath(const std::string& path) {
  if (path.empty()) return false;
  if (path[0] == '/' || path[0] == '\\') return true;
  return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
         (path[2] == '\\' || path[2] == '/');
}

std::string CombinePath(const std::string& base, const std::string& relative) {
  if (base.empty() || IsAbsolutePath(relative)) return relative;
  const char last = base.back();
  if (last == '/' || last == '\\') return base + relative;
  return base + "/" + relative;
}

TFolderPath ResolveInsideFolder(const std::string& root, const std::string& base, const std::string& name,
                                std::string& path) {
  namespace fs = std::filesystem;
  path.clear();
  if (IsAbsolutePath(name) || IsAbsolutePath(base)) return TFolderPath::Absolute;
  if (name.find('\0') != std::string::npos) return TFolderPath::Outside;
  const fs::path relative = (fs::path(base) / name).lexically_normal();
  if (!relative.empty() && *relative.begin() == "..") return TFolderPath::Outside;
  std::error_code ec;
  const fs::path realRoot = fs::canonical(root, ec);
  if (ec) return TFolderPath::Missing;
  const fs::path real = fs::canonical(realRoot / relative, ec);
  if (ec) return TFolderPath::Missing;
  // Inside when every component of the root's real path starts the file's real path.
  auto r = realRoot.begin();
  auto f = real.begin();
  for (; r != realRoot.end(); ++r, ++f)
    if (f == real.end() || *r != *f) return TFolderPath::Outside;
  if (!fs::is_regular_file(real, ec)) return TFolderPath::Missing;
  path = real.string();
  return TFolderPath::Inside;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace korvel
