// Builds the pull chain that turns a raw PCM reader into the requested output format.
#pragma once

#include <cstdint>
#include <memory>

#include "audio/RawByteReader.h"
#include "audio/chain/ChainSink.h"

namespace kalderin {

// The sink of a chain from (source rate, channels, bits) over `raw` to the output
// format; null when it cannot be made (no memory, or a zero rate or channel count).
// `raw` must outlive the chain.
std::unique_ptr<ChainSink> build_chain(RawByteReader& raw, uint32_t sourceRate, int sourceChannels, int sourceBits,
                                       uint32_t outputRate, int outputChannels, int outputBits);

}  // namespace kalderin
