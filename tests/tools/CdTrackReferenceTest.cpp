// The track reference files the host writes for "kalderin cd": their bytes, the
// folder per disc, and that the engine reads the drive the folder names.
#include "tools/CdTrackReference.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "audio/CdTrackReader.h"
#include "tests/support/SimulatedCdDrive.h"
#include "tests/support/TestFiles.h"

namespace {

using testsupport::SimulatedCdScope;
using testsupport::SimulatedDisc;
using testsupport::SimulatedDriveSystem;

TEST(CdTrackReference, BytesCarryTheTrackAndItsPlace) {
    // The fields are, in order, track 7, disc 0x12345678, start sector 1000 and length 4500
    // sectors, as the expected bytes below confirm.
    const std::string bytes = tool::trackReferenceBytes({7, 0x12345678, 1000, 4500});
    // 44 bytes are "RIFF" (4), size (4), "CDDA" (4), "fmt " (4), chunk size (4) and 24 bytes of
    // content.
    ASSERT_EQ(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 8), "CDDAfmt ");
    // Byte 16 is the fmt chunk's size field, so this vector holds the last 28 bytes.
    const std::vector<uint8_t> format(bytes.begin() + 16, bytes.end());
    // Values are little-endian: 1000 is 0x03E8 and 4500 is 0x1194. The start address is 1000 + 150
    // sectors, which is 2 s at 75 sectors per second, giving 1150. That is frame 25, second 15,
    // minute 0. The length, 4500 sectors, is 60 s, which is frame 0, second 0, minute 1.
    EXPECT_EQ(format, (std::vector<uint8_t>{24, 0, 0, 0,                     // chunk size
                                            1, 0, 7, 0,                      // version, track
                                            0x78, 0x56, 0x34, 0x12,          // disc
                                            0xE8, 0x03, 0, 0, 0x94, 0x11, 0, 0,  // start 1000, length 4500
                                            (1150 % 75), (1150 / 75 % 60), 0, 0,  // start + 2 s as frame, second, minute
                                            0, 0, 1, 0}));                   // 4500 sectors: 1 minute
    // The RIFF size is the total of 44 minus the 8-byte RIFF header, which gives 36.
    EXPECT_EQ(static_cast<uint8_t>(bytes[4]), 36);
}

TEST(CdTrackReference, DiscIdentityFollowsTheTable) {
    const std::vector<tool::TocPoint> disc = {{1, 0, 0}, {2, 0, 15000}, {0xAA, 0, 30000}};
    auto other = disc;
    other[1].sector = 15001;
    // The same table always gives the same identity. Moving one sector by one, or changing the
    // last argument from 2 to 3, gives a different identity.
    EXPECT_EQ(tool::discIdentity(1, 2, disc), tool::discIdentity(1, 2, disc));
    EXPECT_NE(tool::discIdentity(1, 2, disc), tool::discIdentity(1, 2, other));
    EXPECT_NE(tool::discIdentity(1, 2, disc), tool::discIdentity(1, 3, disc));
}

TEST(CdTrackReference, PathHasAFolderPerDiscAndDrive) {
    // The disc is written as eight upper-case hex digits with leading zeros, and the track as two
    // digits. Letter index 4 becomes the folder "E:", counting 0 as A. An index of -1 leaves out
    // the drive folder.
    EXPECT_EQ(tool::trackReferencePath("/t/cd", 0xABCDEF01, 4, 3), "/t/cd/ABCDEF01/E:/Track03.cda");
    EXPECT_EQ(tool::trackReferencePath("/t/cd", 0x1, -1, 12), "/t/cd/00000001/Track12.cda");
}

TEST(CdTrackReference, EngineReadsTheDriveItsFolderNames) {
#ifdef _WIN32
    GTEST_SKIP() << "drive letter folders name drives only where paths have no drive letters";
#endif
    auto system = std::make_shared<SimulatedDriveSystem>();
    system->add("sim0", 3, {0, 0, 0, 0}, SimulatedDisc().pattern(300).pattern(400));
    system->add("sim1", 4, {0, 0, 1, 0}, SimulatedDisc().pattern(500).pattern(600));
    SimulatedCdScope scope(system);
    testsupport::ScratchDir dir;
    // The reference bytes hold start 0 and length 0, so the expected sector counts must come from
    // the simulated drive. Letter -1 has no drive folder and expects 400, the same as drive 3
    // (sim0).
    for (const auto& [letter, sectors] : {std::pair{3, 400u}, std::pair{4, 600u}, std::pair{-1, 400u}}) {
        const std::string path = tool::trackReferencePath(dir.path(), 0x42, letter, 2);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        testsupport::writeFile(path, tool::trackReferenceBytes({2, 0x42, 0, 0}));
        kalderin::SourceFormat format;
        std::string failure;
        auto reader = kalderin::CdTrackReader::identify(path, format, failure);
        ASSERT_TRUE(reader) << failure;
        EXPECT_TRUE(reader->ready());
        EXPECT_EQ(reader->sectors(), sectors) << path;
    }
}

}  // namespace
