// The frame search: candidate test, confirmation by the following headers, and
// the skipping of tags and wrappers in front of the audio.
#include "audio/mpeg/FrameSearch.h"

#include <cstring>

#include "audio/ByteOrder.h"

namespace kalderin::mpeg {

namespace {

constexpr uint32_t fourCc(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

// After "RIFF" at `start`: when "WAVEfmt " follows the size field, moves past the
// format chunk and, if the next chunk is "data", past its header too.
bool skipWaveWrapper(RegionReader& reader, int64_t start) {
    reader.moveTo(start + 8);
    uint8_t id[12];
    if (reader.read(id, 12) != 12 || std::memcmp(id, "WAVEfmt ", 8) != 0) return false;
    reader.skip(loadLe32(id + 8));
    const int64_t chunk = reader.position();
    uint8_t header[8];
    if (reader.read(header, 8) != 8 || std::memcmp(header, "data", 4) != 0) reader.moveTo(chunk);
    return true;
}

// After "ID3" and a version byte at `start`: skips the tag when its revision and
// syncsafe size are plausible.
bool skipId3v2Tag(RegionReader& reader, int64_t start) {
    reader.moveTo(start + 4);
    uint8_t b[6];  // revision, flags, four size bytes of 7 bits each
    if (reader.read(b, 6) != 6) return false;
    if (b[0] == 0xFF || ((b[2] | b[3] | b[4] | b[5]) & 0x80) != 0) return false;
    const int64_t size = (int64_t{b[2]} << 21) | (int64_t{b[3]} << 14) | (int64_t{b[4]} << 7) | b[5];
    reader.moveTo(start);
    reader.skip(size + 10);
    return true;
}

bool followsFrom(uint32_t next, const MpegFrameHeader& first) {
    return passesCandidateTest(next) && (next >> 16) == (first.word >> 16) &&
           (((next >> 12) & 15u) == 0) == first.freeFormat();
}

// Body length without padding of a free-format frame: the distance to the next
// word that passes the test and shares the upper 20 bits. 0 when none is found.
int32_t measureFreeFormat(RegionReader& reader, const MpegFrameHeader& h, int64_t start) {
    const int32_t paddingBytes = h.padding ? (h.layer == 1 ? 4 : 1) : 0;
    // The whole window at once: a crafted file may offer many such candidates.
    uint8_t window[kFreeFormatScanBytes + 3];
    reader.moveTo(start + 4);
    const int32_t got = reader.read(window, kFreeFormatScanBytes + 3);
    for (int32_t k = 0; k + 4 <= got; ++k) {
        const uint32_t word = loadBe32(window + k);
        if (passesCandidateTest(word) && (word >> 12) == (h.word >> 12) && k - paddingBytes > 0)
            return k - paddingBytes;
    }
    return 0;
}

// Checks the four headers that follow a candidate.
bool confirm(RegionReader& reader, const MpegFrameHeader& h, int64_t start, int32_t& freeFormatBody) {
    freeFormatBody = 0;
    if (h.freeFormat()) {
        freeFormatBody = measureFreeFormat(reader, h, start);
        if (freeFormatBody <= 0) return false;
    }
    reader.moveTo(start + 4);
    MpegFrameHeader current = h;
    for (int i = 0; i < 4; ++i) {
        uint32_t next;
        if (!reader.skip(current.bodyLength(freeFormatBody)) || !reader.readWord(next)) return false;
        if (!followsFrom(next, h)) return false;
        const auto decoded = decodeFrameHeader(next);
        if (!decoded) return false;
        current = *decoded;
    }
    return true;
}

}  // namespace

std::optional<FoundFrame> findFrame(RegionReader& reader) {
    for (int32_t attempts = 0; attempts < kFrameSearchLimit; ++attempts) {
        const int64_t start = reader.position();
        uint32_t word;
        if (!reader.readWord(word)) return std::nullopt;

        if (word == fourCc("RIFF") && skipWaveWrapper(reader, start)) continue;
        if ((word >> 8) == (fourCc("ID3 ") >> 8) && (word & 0xFF) != 0xFF && skipId3v2Tag(reader, start)) continue;

        if (passesCandidateTest(word)) {
            if (const auto h = decodeFrameHeader(word)) {
                int32_t freeFormatBody = 0;
                if (confirm(reader, *h, start, freeFormatBody)) {
                    reader.moveTo(start);
                    return FoundFrame{*h, start, freeFormatBody};
                }
            }
        }
        reader.moveTo(start + 1);
    }
    return std::nullopt;
}

}  // namespace kalderin::mpeg
