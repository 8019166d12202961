/*
 * Implements the four host entry points over the shared engine and progress state. processFile
 * clears progress and returns 1 when the result index already names an existing cache file for the
 * path's key. Otherwise it analyses the file and hands the result to storeResult, which writes the
 * cache file, records the key and rewrites the shared index. getSequence reads that file back into
 * a buffer the engine holds.
 */
#include "api/Engine.h"

#include <cmath>
#include <exception>

#include "analysis/NoteTrack.h"
#include "api/EngineState.h"
#include "api/FileRef.h"
#include "api/ProgressState.h"
#include "pipeline/AnalyseFile.h"
#include "platform/Platform.h"
#include "result/SequenceText.h"
#include "result/SharedIndexFile.h"
#include "result/TempFiles.h"

namespace kalderin {

std::string analysisKey(const std::string& path) { return platform::fullPathName(path).value_or(path); }

int storeResult(const std::string& key, const NoteTrack& result) {
    EngineState& e = engine();
    std::string cacheFile = cacheFileNameFor(e, key);
    writeSequenceText(result, cacheFile);
    // The index changes only once the written file is on disk; otherwise the call returns -1 and
    // the store is untouched.
    if (!FileRef(cacheFile).exists()) return -1;
    e.resultIndex.entries.insert_or_assign(key, cacheFile);
    e.resultIndex.unsaved.insert_or_assign(key, cacheFile);
    std::string error;
    // The error text is ignored: once the cache file exists the call returns 0, whatever the save
    // does.
    saveSharedIndex(e.indexFilePath, e.resultIndex, error);
    return 0;
}

namespace {
// The host reads 0 % once an analysis has returned, whichever way it ended.
class ProgressResetOnReturn {
public:
    ProgressResetOnReturn() = default;
    ProgressResetOnReturn(const ProgressResetOnReturn&) = delete;
    ProgressResetOnReturn& operator=(const ProgressResetOnReturn&) = delete;
    ~ProgressResetOnReturn() { progress().progressCounter = 0; }
};
}  // namespace

int processFile(const std::string& path) {
    EngineState& e = engine();
    ProgressState& p = progress();
    p.cancelRequested = 0;
    p.cancelCheck = &checkCancel;
    p.progressCounter = 0;
    // Declared after the reset, so its destructor sets the counter back to 0 on every return,
    // including the one from the catch.
    ProgressResetOnReturn resetOnReturn;
    try {
        std::string key = analysisKey(path);
        auto known = e.resultIndex.entries.find(key);
        if (known != e.resultIndex.entries.end()) {
            // A result whose cache file has gone is no result: analyse again.
            if (FileRef(known->second).exists()) return 1;
            e.resultIndex.entries.erase(known);
        }
        AnalysisOutcome outcome = analyseFile(key);
        if (outcome.openResult == 1 || outcome.openResult == 2) return -2;
        if (outcome.openResult >= 3) return -3;
        if (!outcome.result) return -1;
        return storeResult(key, *outcome.result);
    } catch (...) {
        return -1;
    }
}

const char* getSequence(const std::string& path) {
    static const char empty[] = "";
    EngineState& e = engine();
    try {
        auto it = e.resultIndex.entries.find(analysisKey(path));
        if (it == e.resultIndex.entries.end()) return empty;
        if (!FileRef(it->second).exists()) return empty;
        auto text = platform::readWholeFile(it->second);
        if (!text) return empty;
        // The text is kept in sequenceBuffer, so the returned pointer stays valid until the next
        // successful call replaces it.
        e.sequenceBuffer = std::move(*text);
        return e.sequenceBuffer.c_str();
    } catch (...) {
        return empty;
    }
}

int processPercents() {
    ProgressState& e = progress();
    int32_t total = e.progressTotal.load(std::memory_order_relaxed);
    if (total <= 0) return 0;
    // A counter of 37 out of a total of 80 gives floor(46.25) = 46; the clamps keep counters
    // outside that range within 0..100.
    double p = std::floor(e.progressCounter.load(std::memory_order_relaxed) * 100.0 / total);
    if (p < 0) return 0;
    if (p > 100) return 100;
    return static_cast<int>(p);
}

void cancelProcess() { progress().cancelRequested.store(1, std::memory_order_relaxed); }

}  // namespace kalderin
