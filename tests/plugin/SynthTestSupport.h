// Helpers for the synthesiser tests: states with hand-made recordings.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "plugin/PluginState.h"

namespace vantor::test {

inline std::vector<uint8_t> toLittleEndian(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> bytes;
    for (int16_t s : samples) {
        bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) & 0xFF));
        bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
    }
    return bytes;
}

// A recording of the patch's full length holding `value` everywhere.
inline std::vector<int16_t> constantRecording(int patch, int16_t value) {
    return std::vector<int16_t>(static_cast<size_t>(kPatches[static_cast<size_t>(patch)].sampleCount), value);
}

// A state whose patch `patch` (made current) plays `recording`.
inline std::unique_ptr<PluginState> stateWithRecording(int patch, const std::vector<int16_t>& recording) {
    auto state = std::make_unique<PluginState>();
    const std::vector<uint8_t> bytes = toLittleEndian(recording);
    state->recordings[static_cast<size_t>(patch)].load(kPatches[static_cast<size_t>(patch)], bytes.data(), bytes.size());
    state->patch.store(patch);
    return state;
}

}  // namespace vantor::test
