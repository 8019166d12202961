/*
 * Turns the command-line inputs into the list of files to analyse. Plain inputs pass through
 * unchanged and in order. Folder inputs are walked recursively, and only files whose extension
 * maps to a source kind other than None are kept. Each folder's entries are sorted by name before
 * they are visited, and a folder that cannot be listed goes into the caller's `unreadable` list
 * without stopping the walk.
 */
#include "tools/BatchInputs.h"

#include <algorithm>

#include "audio/SourceKind.h"
#include "tools/FolderListing.h"

namespace tool {

namespace {

void walkFolder(const std::string& folder, std::vector<std::string>& files, std::vector<std::string>& unreadable) {
    auto entries = listFolder(folder);
    if (!entries) {
        unreadable.push_back(folder);
        return;
    }
    // Name order, so a run over the same folder always lists the same sequence.
    std::sort(entries->begin(), entries->end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    // Both '/' and the platform separator count as a trailing separator, so "music/" joins as
    // "music/x.wav" and not "music//x.wav".
    const bool endsWithSeparator = !folder.empty() && (folder.back() == '/' || folder.back() == folderSeparator());
    const std::string prefix = endsWithSeparator ? folder : folder + folderSeparator();
    for (const FolderEntry& entry : *entries) {
        const std::string path = prefix + entry.name;
        // Subfolders are walked in their place in the name order, so their files come between
        // their siblings' files.
        if (entry.isFolder) walkFolder(path, files, unreadable);
        else if (kalderin::kindForExtension(entry.name) != kalderin::SourceKind::None) files.push_back(path);
    }
}

}  // namespace

std::vector<std::string> expandInputs(const std::vector<std::string>& inputs, std::vector<std::string>& unreadable) {
    std::vector<std::string> files;
    for (const std::string& input : inputs) {
        if (isFolderPath(input)) walkFolder(input, files, unreadable);
        else files.push_back(input);
    }
    return files;
}

}  // namespace tool
