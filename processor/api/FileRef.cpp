#include "api/FileRef.h"

#include "platform/Platform.h"

namespace kalderin {

FileRef::~FileRef() {
    closeHandle();
    if (deleteOnDestroy) remove();
}

void FileRef::closeHandle() {
    if (handle_) {
        std::fclose(handle_);
        handle_ = nullptr;
    }
}

bool FileRef::exists() const { return platform::fileExists(path_); }

bool FileRef::remove() {
    closeHandle();
    if (!exists()) return true;
    return platform::removeFile(path_);
}

bool FileRef::createEmpty() {
    remove();
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    if (!f) return false;
    std::fclose(f);
    remove();
    return true;
}

}  // namespace kalderin
