// The message window's protocol: the WM_COPYDATA codes a host sends, their setters and traces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "plugin/HostLink.h"
#include "plugin/PluginState.h"

namespace vantor {

inline constexpr uint32_t kCodeSetSequence = 3000;
inline constexpr uint32_t kCodeSetChord = 3010;
inline constexpr uint32_t kCodeSetPatch = 3020;
inline constexpr uint32_t kCodeSetVolumeLevel = 3030;

// volume = min(value, 100).
void setVolumeLevel(PluginState& state, uint32_t value);

// Selects patch 0..2 and restarts the voices; any other value is refused (false).
bool setPatch(PluginState& state, uint32_t value);

// Name of chord number 1..24 of the setChord message ("A", "A#", ... "g#"); "" otherwise.
std::string_view chordNumberName(uint32_t number);

// One WM_COPYDATA message: `code` is its dwData, `data`/`size` its lpData/cbData.
// Acts on the four codes and writes their trace lines; other codes are ignored.
void handleCopyData(PluginState& state, HostLink& host, uintptr_t code, const void* data, uint32_t size);

}  // namespace vantor
