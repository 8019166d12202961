// The engine-wide state: the result store, the paths found at start-up, and the
// progress and cancel values shared with the host's other thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "result/ResultIndex.h"

namespace kalderin {

struct EngineState {
    ResultIndex resultIndex;
    std::string indexFilePath;
    std::string engineTempDir;
    std::string sequenceBuffer;

    // Cache-file naming: directory used for new names, and the suffix counter
    // that only grows during the library's lifetime.
    std::string tempFileDir;
    int32_t tempNameCounter = 0;

    // Read by the host's other thread while an analysis runs; single values,
    // each stored whole, so relaxed atomics say exactly what is needed.
    std::atomic<int32_t> progressTotal{100};
    std::atomic<int32_t> stageWeight{100};
    std::atomic<int32_t> progressCounter{0};
    std::atomic<uint8_t> cancelRequested{0};
    void (*cancelCheck)() = nullptr;
};

// The one instance of the engine's state.
EngineState& engine();

// Raises "The operation was canceled by user." when the host asked to cancel.
void checkCancel();

// Name of the result index file inside the engine's temporary directory.
inline constexpr const char* kIndexFileName = "Kalderin_A795406A13D349d8BD4C02F21A68D2C7.dat";

// Start-up work done when the library is loaded: finds the temporary directory
// and reads the result index.
void onLibraryAttach();

}  // namespace kalderin
