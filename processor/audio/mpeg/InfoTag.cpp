// Recognising an information frame and reading its delay and padding.
#include "audio/mpeg/InfoTag.h"

#include <cstring>

#include "audio/ByteOrder.h"

namespace kalderin::mpeg {

namespace {

// The checksum the delay-and-padding extension carries over the frame's bytes
// before it: CRC-16 with the reflected polynomial 0xA001, starting from 0.
uint16_t extensionChecksum(const uint8_t* bytes, int32_t count) {
    uint16_t crc = 0;
    for (int32_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001u) : crc >> 1;
    }
    return crc;
}

constexpr int32_t kExtensionBytes = 36;
constexpr int32_t kExtensionDelayAt = 21;     // two 12-bit fields: delay, then padding
constexpr int32_t kExtensionChecksumAt = 34;

// "VBRI" sits at a fixed place: 32 bytes after the header, whatever the mode.
constexpr int32_t kVbriAt = 36;
constexpr int32_t kVbriFramesAt = kVbriAt + 14;

}  // namespace

std::optional<InfoTag> readInfoTag(const uint8_t* frame, int32_t frameBytes, const MpegFrameHeader& header) {
    if (header.layer != 3) return std::nullopt;
    InfoTag tag;
    const int32_t at = 4 + header.sideInfoSize();
    if (at + 8 <= frameBytes && (std::memcmp(frame + at, "Xing", 4) == 0 || std::memcmp(frame + at, "Info", 4) == 0)) {
        const uint32_t flags = loadBe32(frame + at + 4);
        int32_t p = at + 8;
        if (flags & 1u) {
            if (p + 4 > frameBytes) return tag;
            tag.frames = loadBe32(frame + p);
            p += 4;
        }
        if (flags & 2u) p += 4;    // stream bytes
        if (flags & 4u) p += 100;  // seek table
        if (flags & 8u) p += 4;    // quality
        if (p + kExtensionBytes <= frameBytes) {
            const uint16_t stored = static_cast<uint16_t>((frame[p + kExtensionChecksumAt] << 8) |
                                                          frame[p + kExtensionChecksumAt + 1]);
            if (extensionChecksum(frame, p + kExtensionChecksumAt) == stored) {
                const uint8_t* d = frame + p + kExtensionDelayAt;
                tag.hasGapless = true;
                tag.encoderDelay = (d[0] << 4) | (d[1] >> 4);
                tag.padding = ((d[1] & 0x0F) << 8) | d[2];
            }
        }
        return tag;
    }
    if (kVbriFramesAt + 4 <= frameBytes && std::memcmp(frame + kVbriAt, "VBRI", 4) == 0) {
        tag.frames = loadBe32(frame + kVbriFramesAt);
        return tag;
    }
    return std::nullopt;
}

}  // namespace kalderin::mpeg
