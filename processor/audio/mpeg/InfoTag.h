// The information frame many encoders put first in an MPEG audio stream ("Xing",
// "Info" or "VBRI"): a valid frame that carries no audio, and, after a Xing/Info
// header, the extension that records the encoder delay and the end padding.
#pragma once

#include <cstdint>
#include <optional>

#include "audio/mpeg/MpegFrameHeader.h"

namespace kalderin::mpeg {

// Samples every layer III decoder puts before the first encoded sample (the
// synthesis filter bank's delay); encoders that record their own delay leave
// this one out of it.
inline constexpr int32_t kDecoderDelaySamples = 529;

struct InfoTag {
    int64_t frames = -1;        // audio frames the tag announces; -1 when it gives none
    bool hasGapless = false;    // delay and padding below come from an intact extension
    int32_t encoderDelay = 0;   // samples per channel the encoder put before the music
    int32_t padding = 0;        // samples per channel it added after the music
};

// Reads the tag from one whole frame (header and body, `frameBytes` bytes); empty
// when the frame is not an information frame. The delay and padding are taken
// only when the extension's own checksum over the frame's bytes before it holds.
std::optional<InfoTag> readInfoTag(const uint8_t* frame, int32_t frameBytes, const MpegFrameHeader& header);

}  // namespace kalderin::mpeg
