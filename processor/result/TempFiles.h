// Unique file names in the engine's temporary directory for cache text files.
#pragma once

#include <cstdint>
#include <string>

#include "api/FileRef.h"
#include "api/TPtr.h"

namespace kalderin {

// Where cache files are named: the engine's temporary directory found at start-up,
// the directory used for new names, and the suffix counter that only grows during
// the library's lifetime.
struct TempFileNaming {
    std::string engineTempDir;
    std::string tempFileDir;
    int32_t tempNameCounter = 0;
};

// A name base + [counter] + "." + ext that no file has yet, in the engine's
// temporary-file directory; the holder deletes the file when released.
TPtr<FileRef> makeUniqueTempFile(TempFileNaming& naming, const std::string& base, const std::string& ext);
// Full path of a new cache text file named after the key's file-name part.
std::string cacheFileNameFor(TempFileNaming& naming, const std::string& key);
// File name of a path without directory and extension.
std::string fileNamePart(const std::string& path);

}  // namespace kalderin
