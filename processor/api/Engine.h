// What the four exports do, as plain functions the tests can call in-process.
#pragma once

#include <string>

namespace kalderin {

class NoteTrack;

// Analysis key of a path: its full path name, or the path itself when that fails.
std::string analysisKey(const std::string& path);

int processFile(const std::string& path);
const char* getSequence(const std::string& path);
int processPercents();
void cancelProcess();

// Steps after the analysis: names the cache file, writes the text, registers the
// key and rewrites the index. Returns 0, or -1 when the cache file is missing.
// The progress counter is left to processFile.
int storeResult(const std::string& key, const NoteTrack& result);

}  // namespace kalderin
