#pragma once

#include <string>
#include "rtl/Export.h"

namespace korvel {

// Folder part of a path without the trailing separator ("" when there is none).
std::string ExtractFilePath(const std::string& path);

// Last component of a path.
std::string ExtractFileName(const std::string& path);

// Extension with its dot (".json"), or "" when the name has none.
std::string ExtractFileExt(const std::string& path);

// True for an absolute path ("/..." here; "C:\..." and "\\server\..." too, since
// report files made on Windows may carry them).
bool IsAbsolutePath(const std::string& path);

// `relative` resolved against the folder `base`; an absolute `relative` is kept.
std::string CombinePath(const std::string& base, const std::string& relative);

// True when a regular file exists at the path.
KORVEL_EXPORT bool FileExists(const std::string& path);

}  // namespace korvel
