// The progress and cancel values an analysis shares with the host's other thread;
// stage loops reach them without knowing anything else about the engine.
#pragma once

#include <atomic>
#include <cstdint>

namespace kalderin {

struct ProgressState {
    // Read by the host's other thread while an analysis runs; single values,
    // each stored whole, so relaxed atomics say exactly what is needed.
    std::atomic<int32_t> progressTotal{100};
    std::atomic<int32_t> stageWeight{100};
    std::atomic<int32_t> progressCounter{0};
    std::atomic<uint8_t> cancelRequested{0};
    void (*cancelCheck)() = nullptr;
};

// The one instance, shared by the exported functions and every stage loop.
ProgressState& progress();

// Raises "The operation was canceled by user." when the host asked to cancel.
void checkCancel();

}  // namespace kalderin
