/*
 * Builds file names in a temporary directory. fileNamePart reduces a path to its bare name, and
 * makeUniqueTempFile tries that name and then numbered variants, creating the first free one. The
 * counter lives in the TempFileNaming passed in, so later calls resume from it.
 */
#include "result/TempFiles.h"

#include <stdexcept>

#include "platform/Platform.h"

namespace kalderin {

namespace {

std::string joinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (platform::isPathSeparator(dir.back())) return dir + name;
    return dir + platform::kPathSeparator + name;
}

}  // namespace

std::string fileNamePart(const std::string& path) {
    size_t begin = 0;
    for (size_t i = 0; i < path.size(); ++i)
        if (platform::isPathSeparator(path[i])) begin = i + 1;
#ifdef _WIN32
        else if (path[i] == ':') begin = i + 1;  // drive letter
#endif
    std::string name = path.substr(begin);
    size_t dot = name.rfind('.');
    // Only the last extension is removed: /a/song.live.mp3 gives song.live.
    if (dot != std::string::npos) name.erase(dot);
    // The runtime's path splitter keeps at most this many characters of a name.
    constexpr size_t kMaxName = 255;
    if (name.size() > kMaxName) name.resize(kMaxName);
    return name;
}

TPtr<FileRef> makeUniqueTempFile(TempFileNaming& e, const std::string& baseIn, const std::string& ext) {
    if (e.tempFileDir.empty()) e.tempFileDir = platform::currentDirectory();
    std::string base = baseIn.empty() ? "0" : baseIn;
    std::string candidate = joinPath(e.tempFileDir, base + "." + ext);
    // With song.txt taken and the counter at 0, the next try is song1.txt; a later call starts
    // after the last suffix used.
    while (FileRef(candidate).exists()) {
        ++e.tempNameCounter;
        if (e.tempNameCounter == 10000) throw std::runtime_error("Too many temporary files");
        candidate = joinPath(e.tempFileDir, base + std::to_string(e.tempNameCounter) + "." + ext);
    }
    if (!FileRef(candidate).createEmpty()) throw std::runtime_error("Can not create temporary file");
    TPtr<FileRef> file = makeT<FileRef>(candidate);
    file->deleteOnDestroy = true;
    return file;
}

std::string cacheFileNameFor(TempFileNaming& naming, const std::string& key) {
    naming.tempFileDir = naming.engineTempDir;
    TPtr<FileRef> file = makeUniqueTempFile(naming, fileNamePart(key), "txt");
    // Turned off so the cache file outlives the returned handle.
    file->deleteOnDestroy = false;
    return file->path();
}

}  // namespace kalderin
