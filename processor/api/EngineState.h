// The engine-wide state: the result store, the paths found at start-up and the
// cache-file naming. (Progress and cancel values live in ProgressState.h.)
#pragma once

#include <string>

#include "result/ResultIndex.h"
#include "result/TempFiles.h"

namespace kalderin {

struct EngineState : TempFileNaming {
    ResultIndex resultIndex;
    std::string indexFilePath;
    std::string sequenceBuffer;
};

// The one instance of the engine's state.
EngineState& engine();

// Name of the result index file inside the engine's temporary directory.
inline constexpr const char* kIndexFileName = "Kalderin_A795406A13D349d8BD4C02F21A68D2C7.dat";

// Start-up work done when the library is loaded: finds the temporary directory
// and reads the result index.
void onLibraryAttach();

}  // namespace kalderin
