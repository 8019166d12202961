// Choosing and making the engine's private per-user folder.
#include "platform/posix/PrivateFolder.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Platform.h"

namespace platform::posix {

namespace {

std::string withoutTrailingSlashes(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

// A per-user folder is only trusted when it is ours alone: a real directory
// (not a link), owned by us, with no access for group or others.
bool isPrivateDirectory(const std::string& dir) {
    struct stat st{};
    if (lstat(dir.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return false;
    if (st.st_uid != geteuid()) return false;
    return (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

}  // namespace

std::vector<std::string> temporaryFolderCandidates() {
    std::vector<std::string> folders;
    const char* env = std::getenv("TMPDIR");
    if (env && *env) folders.push_back(withoutTrailingSlashes(env));
    folders.push_back("/tmp");
    folders.push_back("/var/tmp");
    return folders;
}

std::optional<std::string> privateFolderIn(const std::vector<std::string>& parents, const std::string& name) {
    for (const std::string& parent : parents) {
        // Absolute, so the cache paths stored in the index stay valid from any directory.
        const auto full = fullPathName(withoutTrailingSlashes(parent) + "/" + name);
        if (!full) continue;
        if (mkdir(full->c_str(), 0700) != 0 && errno != EEXIST) continue;
        if (isPrivateDirectory(*full)) return full;
    }
    return std::nullopt;
}

}  // namespace platform::posix
