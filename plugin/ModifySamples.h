// The audio callback: follows the playback position, picks the chord in force, lowers the
// block to a quarter of its level and mixes in the chord's three voices.
#pragma once

#include <cstdint>

#include "plugin/HostLink.h"
#include "plugin/PluginState.h"

namespace vantor {

// Processes one block of `frames` interleaved frames in place (16 or 8 bits per sample;
// other depths leave the samples untouched; a block without frames or with a
// non-positive rate is ignored altogether).
// Returns `frames`.
int32_t modifySamples(PluginState& state, HostLink& host, void* samples, int32_t frames, int32_t bits,
                      int32_t channels, int32_t rate);

// The block-start part of the callback: the playback time (after a resync, asked of the
// host) and the chord lookup. Exposed for tests; modifySamples calls it.
void followPlayback(PluginState& state, HostLink& host, int32_t frames, int32_t rate);

}  // namespace vantor
