// Folder entries on Linux: opendir/readdir, with stat for entries of unknown type.
#include "tools/FolderListing.h"

#include <dirent.h>
#include <sys/stat.h>

namespace tool {

std::optional<std::vector<FolderEntry>> listFolder(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return std::nullopt;
    std::vector<FolderEntry> entries;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        // Linked folders are not entered: a link back up would make the walk endless.
        struct stat st{};
        const bool folderHere = lstat((folder + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        entries.push_back({name, folderHere});
    }
    closedir(dir);
    return entries;
}

bool isFolderPath(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

char folderSeparator() { return '/'; }

}  // namespace tool
