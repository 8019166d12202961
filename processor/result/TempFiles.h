// Unique file names in the engine's temporary directory for cache text files.
#pragma once

#include <string>

#include "api/FileRef.h"
#include "api/TPtr.h"

namespace kalderin {

// A name base + [counter] + "." + ext that no file has yet, in the engine's
// temporary-file directory; the holder deletes the file when released.
TPtr<FileRef> makeUniqueTempFile(const std::string& base, const std::string& ext);
// Full path of a new cache text file named after the key's file-name part.
std::string cacheFileNameFor(const std::string& key);
// File name of a path without directory and extension.
std::string fileNamePart(const std::string& path);

}  // namespace kalderin
