#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include "rtl/Export.h"

namespace korvel {

// The UTF-8 byte-order mark EF BB BF.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Most bytes a file read whole may have unless its reader says otherwise: report
// definitions, data files, pictures and the registry file are far smaller.
inline constexpr std::size_t kMaxReadFileBytes = std::size_t{256} << 20;

// Reads a whole file as bytes, to its end. Pipes and FIFOs (such as /dev/stdin fed
// by a pipe) and terminals are read as streams; a directory or another kind of
// device raises Exception ("Cannot open file \"PATH\": Is a directory"), as does
// any file that cannot be opened or read. A file of more than maxBytes raises
// Exception before it is read (a regular file, by its size) or as soon as more has
// been read (a stream). Every message names the file.
std::string ReadFileBytes(const std::string& path, std::size_t maxBytes = kMaxReadFileBytes);

// Reads a whole regular file (of at most maxBytes) as bytes. Anything else raises
// Exception naming the file without waiting for it: a FIFO with no writer, a
// device or a directory is refused, never read.
std::string ReadRegularFileBytes(const std::string& path, std::size_t maxBytes);

// For files read in pieces rather than whole: raises the Exception ReadFileBytes
// would raise when `path` is a regular file of more than maxBytes.
void CheckFileSize(const std::string& path, std::size_t maxBytes = kMaxReadFileBytes);

// For files that must be random-access (databases): raises Exception naming the path
// when it exists but is a directory ("is a directory"), a pipe or a device ("is not
// a regular file"). A path that does not exist passes, so the caller's own "not
// found" error stays the one reported.
void CheckRegularFile(const std::string& path);

// Reads a UTF-8 text file, dropping a leading byte-order mark if there is one.
std::string ReadUtf8TextFile(const std::string& path);

// Drops a leading UTF-8 byte-order mark from text already in memory.
std::string_view StripUtf8Bom(std::string_view text);

// Writes bytes to a temporary file beside `path` and renames it into place, so a
// failure never leaves a truncated file behind (TAtomicFile: special files are written
// directly, a symbolic link's target is replaced, the file's mode is kept). Raises
// Exception naming the file.
KORVEL_EXPORT void WriteFileAtomic(const std::string& path, std::string_view bytes);

// Writes UTF-8 text, with a byte-order mark first when `withBom` is set.
void WriteUtf8TextFile(const std::string& path, std::string_view text, bool withBom);

}  // namespace korvel
