// The plug-in's shared state: what the message window, the watch on Winamp's main window
// and the audio callback read and write. One instance serves the plug-in; tests make their own.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "plugin/PatchTable.h"

namespace vantor {

inline constexpr int kMaxSequenceItems = 1000;
inline constexpr int kChordTextSize = 12;
inline constexpr int32_t kNoCurrentItem = -100;

struct SequenceItem {
    float time = 0.0f;              // start, seconds of playback
    char chord[kChordTextSize] = {};  // always zero-terminated
};

struct PluginState {
    // Window handles, held opaquely for the Windows shell.
    void* winampWindow = nullptr;
    void* previousWindowProc = nullptr;
    bool windowProcRestored = false;
    void* messageWindow = nullptr;

    // The chord sequence. A sequence sent while playing replaces the table in place; the
    // audio side reads at most two characters of a chord text, each of which always holds
    // a terminating zero, so a table caught half-written stays readable.
    std::array<SequenceItem, kMaxSequenceItems> items{};
    std::atomic<int32_t> itemCount{0};

    // Flags shared between the window thread and the audio thread, each written whole.
    std::atomic<bool> resync{true};
    std::atomic<bool> pressed{false};
    std::atomic<bool> silent{true};
    std::atomic<int32_t> patch{0};
    std::atomic<float> volume{100.0f};

    // Chord voices: root, third, fifth.
    std::array<float, 3> frequency{440.0f, 440.0f, 440.0f};
    std::array<std::atomic<float>, 3> phase{};
    // Bumped whenever the window thread resets the phases, so that a block being mixed at
    // that moment does not write its own phases back over the reset.
    std::atomic<uint32_t> phaseResets{0};

    int32_t currentItem = kNoCurrentItem;
    int32_t lastPositionMs = 0;
    double playbackTime = 0.0;

    std::array<PatchRecording, kPatchCount> recordings;

    void resetPhases() {
        for (auto& p : phase) p.store(0.0f, std::memory_order_relaxed);
    }
};

// The plug-in's one process-wide instance.
PluginState& pluginState();

}  // namespace vantor
