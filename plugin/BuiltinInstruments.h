// The instrument recordings built into the core (generated at build time), for hosts that
// have no Windows resources to load them from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin/PluginState.h"

namespace vantor {

struct RawRecording {
    const uint8_t* bytes;  // 16-bit signed little-endian samples
    size_t size;           // in bytes
};

// Patch 0..2; {nullptr, 0} for any other index.
RawRecording builtinRecording(int patch);

// Loads all three built-in recordings into the state's patches.
void loadBuiltinInstruments(PluginState& state);

}  // namespace vantor
