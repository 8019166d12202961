// The format records and buffer sizes the compression-manager reader hands the system.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <cstdint>
#include <vector>

#include "audio/CompressedWaveCodec.h"
#include "audio/WaveAcceptance.h"

namespace kalderin {

static_assert(sizeof(WAVEFORMATEX) == 18, "the system's format record is 18 bytes");

// The file's "fmt " block as a WAVEFORMATEX the codec may read in full: at least
// 18 + cbSize bytes, so a size field claiming more than the chunk held is padded
// with zeros instead of sending the codec past our buffer.
std::vector<uint8_t> acmSourceFormat(const WaveFormatBlock& format);

// The PCM destination: tag PCM, the decoded channels and bits, the stream's rate.
WAVEFORMATEX acmPcmFormat(uint32_t rate, DecodedPcmShape shape);

// Source bytes converted per step: the whole block-aligned bytes of one second,
// or one block when a second holds less than a block.
uint32_t acmSourceBlockBytes(uint16_t blockAlign, uint32_t bytesPerSecond);

}  // namespace kalderin
