/*
 * Existence checks and deletion go through the platform layer; deleteOnDestroy makes the
 * destructor delete the file.
 */
#include "api/FileRef.h"

#include <cstdio>

#include "platform/Platform.h"

namespace kalderin {

FileRef::~FileRef() {
    if (deleteOnDestroy) remove();
}

bool FileRef::exists() const { return platform::fileExists(path_); }

bool FileRef::remove() {
    if (!exists()) return true;
    return platform::removeFile(path_);
}

bool FileRef::createEmpty() {
    remove();
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    if (!f) return false;
    std::fclose(f);
    // Removing the probe leaves no file behind on success.
    remove();
    return true;
}

}  // namespace kalderin
