// Reading the table of contents and placing a track on the disc.
#include "audio/cd/TableOfContents.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kalderin::cd;

namespace {

// The sector is always given as an LBA; tocBytes converts it when MSF is asked for.
struct Entry {
    uint8_t control;
    uint8_t track;
    uint32_t sector;
};

// The bytes READ TOC returns for these entries, in LBA or MSF addresses.
std::vector<uint8_t> tocBytes(uint8_t first, uint8_t last, const std::vector<Entry>& entries, bool msf) {
    // The two length bytes are filled in after the entries; bytes 2 and 3 hold the first and last
    // track.
    std::vector<uint8_t> b = {0, 0, first, last};
    for (const Entry& e : entries) {
        // Each descriptor is 8 bytes: reserved, 0x10 ORed with the control value, the track,
        // reserved, then four address bytes.
        b.insert(b.end(), {0, static_cast<uint8_t>(0x10 | e.control), e.track, 0});
        if (msf) {
            // MSF counts from 150 frames before LBA 0 at 75 frames a second. Sector 22000 gives f
            // = 22150: minute 22150/4500 = 4, second 295 % 60 = 55, frame 22150 % 75 = 25.
            const uint32_t f = e.sector + 150;
            b.insert(b.end(), {0, static_cast<uint8_t>(f / 4500), static_cast<uint8_t>(f / 75 % 60),
                               static_cast<uint8_t>(f % 75)});
        } else {
            b.insert(b.end(), {static_cast<uint8_t>(e.sector >> 24), static_cast<uint8_t>(e.sector >> 16),
                               static_cast<uint8_t>(e.sector >> 8), static_cast<uint8_t>(e.sector)});
        }
    }
    // The data length leaves out its own two bytes: three entries give 4 + 24 - 2 = 26.
    const size_t length = b.size() - 2;
    b[0] = static_cast<uint8_t>(length >> 8);
    b[1] = static_cast<uint8_t>(length);
    // The zero padding lies past the data length, so the parser must stop at the length rather
    // than at the end of the buffer.
    b.resize(804, 0);
    return b;
}

class AddressForms : public ::testing::TestWithParam<bool> {};

TEST_P(AddressForms, GiveTheSameSectors) {
    const auto bytes = tocBytes(1, 2, {{0, 1, 0}, {0, 2, 22000}, {0, 0xAA, 250123}}, GetParam());
    const auto toc = parseTableOfContents(bytes.data(), bytes.size(), GetParam());
    ASSERT_TRUE(toc);
    EXPECT_EQ(toc->firstTrack, 1);
    EXPECT_EQ(toc->lastTrack, 2);
    ASSERT_EQ(toc->entries.size(), 3u);
    EXPECT_EQ(toc->entries[1].sector, 22000u);
    EXPECT_EQ(toc->entries[2].track, 0xAA);
    EXPECT_EQ(toc->entries[2].sector, 250123u);
}

INSTANTIATE_TEST_SUITE_P(LbaAndMsf, AddressForms, ::testing::Bool());

TEST(TableOfContents, EntriesStopAtTheDataLength) {
    auto bytes = tocBytes(1, 1, {{0, 1, 0}, {0, 0xAA, 1000}}, false);
    // A length of 10 covers the two header bytes after the length field plus one descriptor. The
    // lead-out is dropped, so track 1 has no following entry and no extent.
    bytes[1] = 2 + 8;  // only the first descriptor counts
    const auto toc = parseTableOfContents(bytes.data(), bytes.size(), false);
    ASSERT_TRUE(toc);
    EXPECT_EQ(toc->entries.size(), 1u);
    EXPECT_FALSE(trackExtent(*toc, 1));
}

TEST(TableOfContents, ShortHeaderIsUnusable) {
    // Three bytes cannot hold the four-byte header, so parsing fails.
    const uint8_t bytes[3] = {0, 2, 1};
    EXPECT_FALSE(parseTableOfContents(bytes, sizeof bytes, false));
}

struct ExtentCase {
    const char* name;
    std::vector<Entry> entries;
    int track;
    bool found;
    uint32_t start;
    uint32_t sectors;
};

class TrackPlacement : public ::testing::TestWithParam<ExtentCase> {};

// The table is built directly, with lastTrack set to the highest track number that is not 0xAA, so
// extents can be checked without the parser.
TEST_P(TrackPlacement, FollowsTheNextEntry) {
    const ExtentCase& c = GetParam();
    TableOfContents toc;
    toc.firstTrack = c.entries.front().track;
    toc.lastTrack = 0;
    for (const Entry& e : c.entries) {
        toc.entries.push_back({e.control, e.track, e.sector});
        if (e.track != 0xAA) toc.lastTrack = e.track;
    }
    const auto extent = trackExtent(toc, c.track);
    ASSERT_EQ(extent.has_value(), c.found);
    if (!c.found) return;
    EXPECT_EQ(extent->start, c.start);
    EXPECT_EQ(extent->sectors, c.sectors);
}

// A track runs to the next entry's sector. Before a control-4 track a gap larger than 11250 loses
// 11250 sectors: 30000 gives 18750, and 11251 gives 1, while exactly 11250 is kept whole. A number
// outside first..last, zero, or a next entry that lies before the start gives no extent.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrackPlacement,
    ::testing::Values(
        ExtentCase{"FirstTrack", {{0, 1, 0}, {0, 2, 1000}, {0, 0xAA, 3000}}, 1, true, 0, 1000},
        ExtentCase{"LastTrackEndsAtLeadOut", {{0, 1, 0}, {0, 2, 1000}, {0, 0xAA, 3000}}, 2, true, 1000, 2000},
        ExtentCase{"BeforeDataTrack", {{0, 1, 0}, {0, 2, 1000}, {4, 3, 1000 + 30000}, {4, 0xAA, 40000}}, 2, true,
                   1000, 30000 - 11250},
        ExtentCase{"BeforeDataTrackAtTheLimit", {{0, 1, 0}, {4, 2, 11250}, {4, 0xAA, 20000}}, 1, true, 0, 11250},
        ExtentCase{"BeforeDataTrackJustOver", {{0, 1, 0}, {4, 2, 11251}, {4, 0xAA, 20000}}, 1, true, 0, 1},
        ExtentCase{"BeforeAudioTrackNoCut", {{0, 1, 0}, {0, 2, 30000}, {0, 0xAA, 40000}}, 1, true, 0, 30000},
        ExtentCase{"NumberAboveLast", {{0, 1, 0}, {0, 0xAA, 3000}}, 2, false, 0, 0},
        ExtentCase{"NumberZero", {{0, 1, 0}, {0, 0xAA, 3000}}, 0, false, 0, 0},
        ExtentCase{"NumberBelowFirst", {{0, 3, 0}, {0, 0xAA, 3000}}, 2, false, 0, 0},
        ExtentCase{"AddressesGoingBack", {{0, 1, 5000}, {0, 0xAA, 3000}}, 1, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
