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

// Where a file name from a document lands when it must stay inside one folder.
enum class TFolderPath {
  Inside,    // an existing regular file inside the folder
  Missing,   // no regular file there (nothing to read)
  Absolute,  // an absolute name, refused
  Outside,   // a name that leads out of the folder by ".." or through a symbolic link, refused
};

// Resolves `name`, taken relative to `base` (a folder given relative to `root`; "" is
// root itself), to the real path of a file inside the folder `root`, symbolic links
// followed, and stores it in `path` for Inside ("" otherwise). A ".." that stays inside
// root is allowed. Reads nothing but the folder entries on the way.
KORVEL_EXPORT TFolderPath ResolveInsideFolder(const std::string& root, const std::string& base,
                                              const std::string& name, std::string& path);

// True when a regular file exists at the path.
KORVEL_EXPORT bool FileExists(const std::string& path);

}  // namespace korvel
