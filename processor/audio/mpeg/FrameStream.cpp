// The frame walk shared by the length scan and the decoder.
#include "audio/mpeg/FrameStream.h"

#include <algorithm>
#include <cstring>

namespace kalderin::mpeg {

// Dropping the reference makes the next nextHeader run the full search from offset 0, and that
// search also skips tags and wrappers at the start.
void FrameStream::restart() {
    reader_.moveTo(0);
    haveReference_ = false;
    freeFormatBody_ = 0;
    searched_ = false;
}

bool FrameStream::nextHeader(StreamFrame& frame) {
    searched_ = false;
    const int64_t start = reader_.position();
    uint32_t word = 0;
    std::optional<MpegFrameHeader> header;
    // This is the fast path. A word that matches the reference in its upper 16 bits, and in
    // whether it is free format, is taken directly; any other word sends the reader back to
    // `start` for a full search.
    if (haveReference_ && reader_.readWord(word) && passesCandidateTest(word) &&
        (word >> 16) == (reference_.word >> 16) && (((word >> 12) & 15u) == 0) == reference_.freeFormat()) {
        header = decodeFrameHeader(word);
    }
    if (header) {
        frame.offset = start;
    } else {
        reader_.moveTo(start);
        const auto found = findFrame(reader_);
        if (!found) {
            haveReference_ = false;
            // Parking the reader at the region end makes further calls fail quickly.
            reader_.moveTo(reader_.length());
            return false;
        }
        searched_ = true;
        haveReference_ = true;
        reference_ = found->header;
        freeFormatBody_ = found->freeFormatBody;
        header = found->header;
        frame.offset = found->offset;
        // findFrame leaves the reader on the header, so moving 4 bytes on matches the position the
        // fast path leaves.
        reader_.moveTo(found->offset + 4);
    }
    frame.header = *header;
    // The cap keeps header plus body within the kMaxFrameBytes buffer that readFrame fills.
    frame.bodyLength = std::min(header->bodyLength(freeFormatBody_), kMaxFrameBytes - 4);
    return true;
}

void FrameStream::skipBody(const StreamFrame& frame) { reader_.skip(frame.bodyLength); }

void FrameStream::readFrame(const StreamFrame& frame, uint8_t* out) {
    const uint32_t w = frame.header.word;
    out[0] = uint8_t(w >> 24);
    out[1] = uint8_t(w >> 16);
    out[2] = uint8_t(w >> 8);
    out[3] = uint8_t(w);
    const int32_t got = reader_.read(out + 4, frame.bodyLength);
    std::memset(out + 4 + got, 0, static_cast<size_t>(frame.bodyLength - got));
}

}  // namespace kalderin::mpeg
