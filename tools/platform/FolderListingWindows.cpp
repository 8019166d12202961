// Folder entries on Windows: FindFirstFileA/FindNextFileA over "folder\*".
#include "tools/FolderListing.h"

#include <windows.h>

namespace tool {

std::optional<std::vector<FolderEntry>> listFolder(const std::string& folder) {
    WIN32_FIND_DATAA found{};
    const std::string pattern =
        folder + (!folder.empty() && (folder.back() == '\\' || folder.back() == '/') ? "*" : "\\*");
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        // A search that matches nothing in an existing folder yields an empty list, so only a
        // missing or unreadable folder gives nullopt.
        if (GetLastError() == ERROR_FILE_NOT_FOUND && isFolderPath(folder)) return std::vector<FolderEntry>{};
        return std::nullopt;
    }
    std::vector<FolderEntry> entries;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        // The folder flag comes straight from the search data, so no further query per entry is
        // needed.
        entries.push_back({name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return entries;
}

bool isFolderPath(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

char folderSeparator() { return '\\'; }

}  // namespace tool
