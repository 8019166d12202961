// Frame-by-frame walk over an MPEG audio stream: a frame follows the previous
// one directly, or is found again by the frame search. Both the length scan and
// the decoding walk go through here, so they see exactly the same frames.
#pragma once

#include <cstdint>

#include "audio/mpeg/FrameSearch.h"
#include "audio/mpeg/MpegFrameHeader.h"
#include "audio/mpeg/RegionReader.h"

namespace kalderin::mpeg {

// Largest frame the walk can produce (header included): MPEG 2.5 layer II at
// 160 kbit/s and 8 kHz is 2881 bytes, a free-format frame at most 1927.
inline constexpr int32_t kMaxFrameBytes = 4096;

struct StreamFrame {
    MpegFrameHeader header;
    int64_t offset = 0;       // region offset of the header
    int32_t bodyLength = 0;   // bytes after the header, as the header says
    int32_t frameBytes() const { return 4 + bodyLength; }
};

class FrameStream {
public:
    explicit FrameStream(RegionReader& reader) : reader_(reader) {}

    // Back to the region start, searching afresh.
    void restart();
    // Finds the next frame header and stops right behind it; false at the end.
    bool nextHeader(StreamFrame& frame);
    // Moves past the body of the frame `nextHeader` returned.
    void skipBody(const StreamFrame& frame);
    // Copies header and body of that frame into `out` (kMaxFrameBytes) and moves
    // past it; bytes missing at the end of the region become zeros.
    void readFrame(const StreamFrame& frame, uint8_t* out);

    // Body length without padding that the current free-format stream uses.
    int32_t freeFormatBody() const { return freeFormatBody_; }
    // Whether the last nextHeader had to search (the stream was re-synchronised).
    bool searchedForLastFrame() const { return searched_; }

private:
    RegionReader& reader_;
    bool haveReference_ = false;
    MpegFrameHeader reference_;
    int32_t freeFormatBody_ = 0;
    bool searched_ = false;
};

}  // namespace kalderin::mpeg
