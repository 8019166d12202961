// Reading audio sectors by the slot's read-method kind: READ CD with two transfer
// flag settings, READ (10) after selecting 2352-byte blocks, and two vendor reads,
// each with the commands that prepare the drive for it; kind 0 finds the kind.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "audio/cd/AspiLayer.h"
#include "audio/cd/DeviceSlots.h"

namespace kalderin::cd {

// The order in which kind 0 tries the read methods, each up to three times.
inline constexpr std::array<int, 7> kDetectionOrder = {2, 1, 8, 4, 5, 6, 7};
inline constexpr int kDetectionTries = 3;

// Reads `count` sectors from `start` with the slot's kind (detecting it first when
// it is 0). The buffer must hold count x 2352 bytes. 0 or a negative error.
int readSectors(DeviceSlots& slots, AspiLayer& layer, int slot, uint32_t start, uint32_t count, uint8_t* buffer,
                size_t bufferBytes);

// One read with the given kind 1..8, sending the kind's preparing commands first
// when the drive was last prepared for another kind. 0 or a negative error.
int readWithKind(DeviceSlots& slots, AspiLayer& layer, int slot, int kind, uint32_t start, uint8_t count,
                 uint8_t* buffer);

}  // namespace kalderin::cd
