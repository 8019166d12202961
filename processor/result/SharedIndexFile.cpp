#include "result/SharedIndexFile.h"

#include "platform/Platform.h"

namespace kalderin {

std::string indexLockPath(const std::string& indexPath) { return indexPath + ".lock"; }

bool loadSharedIndex(const std::string& path, ResultIndex& index, std::string& error) {
    auto lock = platform::ExclusiveFileLock::acquire(indexLockPath(path));
    // Without the lock (a read-only folder, say) the plain read is still the best answer.
    return loadFromFile(path, index, error);
}

bool saveSharedIndex(const std::string& path, ResultIndex& index, std::string& error) {
    auto lock = platform::ExclusiveFileLock::acquire(indexLockPath(path));
    if (!lock) {
        error = "Cannot lock file <" + indexLockPath(path) + ">.";
        return false;
    }
    ResultIndex merged;
    std::string readError;
    loadFromFile(path, merged, readError);
    // A missing or damaged file yields nothing: then what this process knows is
    // rewritten, as a lone process would, less the entries whose files have gone.
    if (merged.entries.empty())
        for (const auto& [key, value] : index.entries)
            if (platform::fileExists(key) && platform::fileExists(value)) merged.entries.emplace(key, value);
    for (const auto& [key, value] : index.unsaved) merged.entries.insert_or_assign(key, value);
    if (!saveToFile(path, merged, error)) return false;
    // What this process knew and the file lacks stays known here; the file's entries join it.
    for (auto& [key, value] : index.entries) merged.entries.try_emplace(key, value);
    index.entries = std::move(merged.entries);
    index.unsaved.clear();
    return true;
}

}  // namespace kalderin
