/*
 * Parses READ TOC data into entries carrying track number, control bits and a sector address, then
 * measures a track as the distance to the following entry's address.
 */
#include "audio/cd/TableOfContents.h"

#include <algorithm>

namespace kalderin::cd {

namespace {

constexpr size_t kHeaderBytes = 4;
constexpr size_t kEntryBytes = 8;
constexpr size_t kMaxEntries = 100;
constexpr uint8_t kDataTrack = 0x04;
// Sector 0 lies two seconds into the disc.
constexpr int64_t kLeadInFrames = 150;

uint32_t addressOf(const uint8_t* p, bool msf) {
    // Logical form is four bytes, most significant first; MSF form reads bytes 1 to 3 as minute,
    // second and frame at 75 frames a second, so 00:02:00 gives 150 − 150 = 0, and anything
    // earlier clamps to 0.
    if (!msf) return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    const int64_t frames = (int64_t{p[1]} * 60 + p[2]) * 75 + p[3] - kLeadInFrames;
    return static_cast<uint32_t>(std::max<int64_t>(frames, 0));
}

}  // namespace

std::optional<TableOfContents> parseTableOfContents(const uint8_t* data, size_t size, bool msf) {
    if (size < kHeaderBytes) return std::nullopt;
    // The data length counts the bytes after its own two-byte field, so entries get dataLength − 2
    // bytes, limited by what the buffer holds.
    const size_t dataLength = (size_t{data[0]} << 8) | data[1];
    if (dataLength < 2) return std::nullopt;
    TableOfContents toc;
    toc.firstTrack = data[2];
    toc.lastTrack = data[3];
    const size_t available = std::min(dataLength - 2, size - kHeaderBytes);
    // Example: data length 26 with a large enough buffer leaves 24 bytes, three entries.
    const size_t count = std::min(available / kEntryBytes, kMaxEntries);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = data + kHeaderBytes + i * kEntryBytes;
        toc.entries.push_back({static_cast<uint8_t>(e[1] & 0x0F), e[2], addressOf(e + 4, msf)});
    }
    return toc;
}

std::optional<TrackExtent> trackExtent(const TableOfContents& toc, int track) {
    if (track < toc.firstTrack || track > toc.lastTrack || track < 1) return std::nullopt;
    for (size_t i = 0; i + 1 < toc.entries.size(); ++i) {
        if (toc.entries[i].track != track) continue;
        const TocEntry& next = toc.entries[i + 1];
        const uint32_t start = toc.entries[i].sector;
        // A track needs a strictly later next entry, so the last entry is never measured.
        if (next.sector <= start) return std::nullopt;
        uint32_t sectors = next.sector - start;
        // Example: a track at 0 followed by a data track at 200000 gives 188750 sectors.
        if ((next.control & kDataTrack) && sectors > kDataSessionGap) sectors -= kDataSessionGap;
        return TrackExtent{start, sectors};
    }
    return std::nullopt;
}

}  // namespace kalderin::cd
