// Which drive a track reference names: by the drive letter of its path, else the
// first drive of the list.
#pragma once

#include <string>

#include "audio/cd/DriveList.h"

namespace kalderin::cd {

// The drive letter index (0 for A) a path names, or -1. "X:..." names X; so does a
// reference kept in a folder named "X:" (how drives are named on systems whose
// paths have no drive letters).
int driveLetterOfPath(const std::string& path);

// Index into the list of the drive to read: the entry with the path's letter; the
// first entry when the path has no letter or no entry has it; -1 for an empty list.
int chooseDrive(const DriveList& drives, int pathLetter);

}  // namespace kalderin::cd
