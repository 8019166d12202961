// The result index file as several processes share it: each save merges this process's
// new entries into what is on disk under an exclusive lock, so no process drops another's.
#pragma once

#include <string>

#include "result/ResultIndex.h"

namespace kalderin {

// The lock file beside the index that every reader and writer of it takes.
std::string indexLockPath(const std::string& indexPath);

// Loads the index under the lock, so no save can replace the file while it is read.
// As loadFromFile: a missing or bad file leaves the map empty and returns false.
bool loadSharedIndex(const std::string& path, ResultIndex& index, std::string& error);

// Under the lock: reads the index on disk, puts the entries of `index.unsaved` over it
// and writes the result atomically. On success the unsaved entries are cleared and the
// map also holds every entry the file had, so they count as known here too. When the
// file is missing, damaged or empty the map's entries whose files exist are written.
bool saveSharedIndex(const std::string& path, ResultIndex& index, std::string& error);

}  // namespace kalderin
