// Finding the first trustworthy frame of an MPEG audio stream: skips ID3v2 tags
// and a RIFF/WAVE wrapper, measures free-format frames, and accepts a header
// only when four more consistent headers follow it.
#pragma once

#include <cstdint>
#include <optional>

#include "audio/mpeg/MpegFrameHeader.h"
#include "audio/mpeg/RegionReader.h"

namespace kalderin::mpeg {

// Candidates, skipped bytes and skipped blocks the search may spend.
inline constexpr int32_t kFrameSearchLimit = 0x4000;
// How far a free-format frame's successor is looked for.
inline constexpr int32_t kFreeFormatScanBytes = 1920;

struct FoundFrame {
    MpegFrameHeader header;
    int64_t offset = 0;             // region offset of the header
    int32_t freeFormatBody = 0;     // body bytes without padding, free format only
};

// Searches from the reader's position. On success the reader is left at the
// found header; on failure its position is unspecified.
std::optional<FoundFrame> findFrame(RegionReader& reader);

}  // namespace kalderin::mpeg
