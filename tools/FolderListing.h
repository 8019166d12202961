// Reading a folder's entries, per operating system, for the batch mode's folder walk.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tool {

struct FolderEntry {
    std::string name;  // without the folder
    bool isFolder = false;
};

// The entries of a folder except "." and ".."; nullopt when it cannot be read.
std::optional<std::vector<FolderEntry>> listFolder(const std::string& folder);

// True when the path names a folder (following links).
bool isFolderPath(const std::string& path);

// The separator used to join a folder and an entry name.
char folderSeparator();

}  // namespace tool
