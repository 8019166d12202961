/*
 * Holds the one engine state; at load it fixes the index path and reads the stored index.
 */
#include "api/EngineState.h"

#include "platform/Platform.h"
#include "result/SharedIndexFile.h"

namespace kalderin {

EngineState& engine() {
    static EngineState state;
    return state;
}

void onLibraryAttach() {
    EngineState& e = engine();
    std::string dir = platform::engineTemporaryDirectory().value_or(".");
    // One trailing slash or backslash is dropped so that joining with the separator doubles none:
    // "/tmp/" becomes "/tmp".
    if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    e.indexFilePath = dir + platform::kPathSeparator + kIndexFileName;
    e.engineTempDir = dir;
    std::string error;
    loadSharedIndex(e.indexFilePath, e.resultIndex, error);  // a missing or bad index is not an error
}

}  // namespace kalderin
