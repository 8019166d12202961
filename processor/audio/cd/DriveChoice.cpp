/*
 * Picks the drive for a track reference. driveLetterOfPath finds a letter either as a leading "X:"
 * or as a folder named "X:" just above the file name. chooseDrive matches that letter against the
 * drive list.
 */
#include "audio/cd/DriveChoice.h"

namespace kalderin::cd {

namespace {

int letterIndex(char c) {
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return c - 'A';
    return -1;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

int driveLetterOfPath(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':' && letterIndex(path[0]) >= 0) return letterIndex(path[0]);
    // The folder the reference sits in: ".../X:/name".
    size_t nameStart = path.size();
    while (nameStart > 0 && !isSeparator(path[nameStart - 1])) --nameStart;
    // Example: for "/cd/D:/Track01", nameStart is 7 and the folder "D:" sits at 4..5 after a
    // separator, giving index 3.
    if (nameStart < 3) return -1;
    const size_t folderEnd = nameStart - 1;
    if (path[folderEnd - 1] != ':') return -1;
    const size_t folderStart = folderEnd - 2;
    if (folderStart > 0 && !isSeparator(path[folderStart - 1])) return -1;
    return letterIndex(path[folderStart]);
}

int chooseDrive(const DriveList& drives, int pathLetter) {
    if (drives.empty()) return -1;
    const int letter = pathLetter >= 0 ? pathLetter : drives.front().letterIndex;
    for (size_t i = 0; i < drives.size(); ++i)
        if (drives[i].letterIndex == letter) return static_cast<int>(i);
    // When no entry has the letter, the first drive, index 0, is used.
    return 0;
}

}  // namespace kalderin::cd
