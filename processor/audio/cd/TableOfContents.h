// A disc's table of contents as READ TOC returns it, and where a track lies on
// the disc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kalderin::cd {

struct TocEntry {
    uint8_t control = 0;   // bit value 4: a data track
    uint8_t track = 0;     // 0xAA for the lead-out
    uint32_t sector = 0;   // logical sector address
};

struct TableOfContents {
    uint8_t firstTrack = 0;
    uint8_t lastTrack = 0;
    std::vector<TocEntry> entries;
};

// Sectors between the end of an enhanced disc's audio session and its data track.
inline constexpr uint32_t kDataSessionGap = 11250;
// Sample frames of one 2352-byte sector (44100 Hz, 2 channels, 16 bits).
inline constexpr uint32_t kFramesPerSector = 588;

// Reads the header and up to 100 descriptors; addresses in minutes, seconds and
// frames (`msf`) become sector numbers. Nothing when the header is unusable.
std::optional<TableOfContents> parseTableOfContents(const uint8_t* data, size_t size, bool msf);

struct TrackExtent {
    uint32_t start = 0;
    uint32_t sectors = 0;
};

// Where the track lies: from its address to the next entry's; 11250 sectors less
// when the next entry is a data track and the track is longer than that. Nothing
// when the number is outside the disc's first and last track or the entries are unusable.
std::optional<TrackExtent> trackExtent(const TableOfContents& toc, int track);

}  // namespace kalderin::cd
