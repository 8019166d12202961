// Track reference files read through a simulated drive: choosing the drive,
// placing the track, its length, seeking, block reads and failures.
#include "audio/CdTrackReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "api/FileRef.h"
#include "audio/AudioFile.h"
#include "audio/WaveSource.h"
#include "audio/cd/CdErrors.h"
#include "audio/cd/CdLayer.h"
#include "tests/support/SimulatedCdDrive.h"
#include "tests/support/TestFiles.h"

using namespace kalderin;
using testsupport::SimulatedCdDrive;
using testsupport::SimulatedCdScope;
using testsupport::SimulatedDisc;
using testsupport::SimulatedDriveSystem;

namespace {

class CdTrackTest : public ::testing::Test {
protected:
    std::shared_ptr<SimulatedCdDrive> addDrive(int letter, SimulatedDisc disc) {
        // The target is the number of drives already added, so each drive gets its own address
        // {0,0,n,0} and name simN.
        const uint8_t target = static_cast<uint8_t>(system->listDrives().size());
        return system->add("sim" + std::to_string(target), letter, {0, 0, target, 0}, std::move(disc));
    }
    // Drives must be added before install(), since the scope is built from the system as it
    // stands; tests add drives first and then call it.
    void install() { scope = std::make_unique<SimulatedCdScope>(system); }
    // Ends the simulated scope at teardown, before the fixture's other members are destroyed.
    void TearDown() override { scope.reset(); }

    // A reference to `track`, in a folder named after a drive letter when one is given.
    std::string reference(uint16_t track, const std::string& letterFolder = "", uint32_t formatBytes = 24) {
        std::string folder = dir.path();
        if (!letterFolder.empty()) {
            // On non-Windows a folder such as "E:" is created, so the path contains a
            // drive-letter-like component followed by /Track1.cda.
            folder += "/" + letterFolder;
            std::filesystem::create_directories(folder);
        }
        const std::string path = folder + "/Track" + std::to_string(track) + ".cda";
        testsupport::writeFile(path, testsupport::trackReference(track, formatBytes));
        return path;
    }

    std::unique_ptr<CdTrackReader> identify(const std::string& path) {
        SourceFormat format;
        std::string failure;
        auto reader = CdTrackReader::identify(path, format, failure);
        EXPECT_TRUE(reader) << failure;
        if (reader) {
            EXPECT_EQ(format.rate, 44100u);
            EXPECT_EQ(format.channels, 2);
            EXPECT_EQ(format.bits, 16);
            // A CD sector holds 2352 bytes, which is 588 frames of 16-bit stereo (4 bytes each);
            // 1000 sectors give 588000 frames.
            EXPECT_EQ(format.lengthFrames, int64_t{reader->sectors()} * 588);
        }
        return reader;
    }

    testsupport::ScratchDir dir;
    std::shared_ptr<SimulatedDriveSystem> system = std::make_shared<SimulatedDriveSystem>();
    std::unique_ptr<SimulatedCdScope> scope;
};

TEST_F(CdTrackTest, WithoutAnyDriveTheTrackFailsToOpen) {
    install();
    WaveSource source;
    // With no drive there is no layer: open returns 2 with the drive text, and lastError is
    // kNoLayer.
    EXPECT_EQ(source.open(makeT<FileRef>(reference(1))), 2);
    EXPECT_EQ(source.errorText(), "Attempt to open CD drive failed.");
    EXPECT_EQ(cd::lastError(), cd::kNoLayer);
}

struct ReferenceCase {
    const char* name;
    std::function<std::string()> content;
};

class BadReference : public CdTrackTest, public ::testing::WithParamInterface<ReferenceCase> {};

TEST_P(BadReference, IsBadAudioFileWithoutTouchingTheDrive) {
    auto drive = addDrive(3, SimulatedDisc().pattern(100));
    install();
    const std::string path = dir.file("Track01.cda");
    testsupport::writeFile(path, GetParam().content());
    WaveSource source;
    EXPECT_EQ(source.open(makeT<FileRef>(path)), 2);
    EXPECT_EQ(source.errorText(), "Bad audio file.");
    // The reference is rejected from its content alone, so the drive is never opened.
    EXPECT_EQ(drive->opens(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadReference,
    ::testing::Values(ReferenceCase{"NoFormatChunk",
                                    [] {
                                        std::string body = "CDDAdata";
                                        // A "data" chunk of 4 bytes follows the CDDA form type,
                                        // and no fmt chunk is present.
                                        body += std::string("\4\0\0\0", 4) + "abcd";
                                        // The body is 8 + 4 + 4 = 16 bytes, so the RIFF size is
                                        // written as one byte of 16 followed by three zero bytes,
                                        // in little-endian order.
                                        return "RIFF" + std::string(1, static_cast<char>(body.size())) +
                                               std::string(3, '\0') + body;
                                    }},
                      ReferenceCase{"FormatOf16Bytes", [] { return testsupport::trackReference(1, 16); }},
                      ReferenceCase{"FormatOf23Bytes", [] { return testsupport::trackReference(1, 23); }},
                      ReferenceCase{"WaveFormInstead",
                                    [] {
                                        std::string s = testsupport::trackReference(1, 24);
                                        // Bytes 8 to 11 hold the RIFF form type, and here they
                                        // become "WAVE" in place of CDDA.
                                        return s.replace(8, 4, "WAVE");
                                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CdTrackTest, ThousandSectorTrackHasItsFramesAndBytes) {
    addDrive(3, SimulatedDisc().pattern(1000));
    install();
    AudioFile file;
    ASSERT_TRUE(file.open(reference(1), 44100, 2, 16)) << file.error_text();
    EXPECT_EQ(file.kind(), SourceKind::CdTrack);
    // Read at the source's own format, the track keeps its full length: 1000 sectors times 588
    // gives 588000 frames.
    EXPECT_EQ(file.sourceLength(), 588000);
    EXPECT_EQ(file.length(), 588000);
    auto reader = identify(reference(1));
    ASSERT_TRUE(reader);
    std::string failure;
    auto raw = reader->rawReader(failure);
    ASSERT_TRUE(raw);
    // The raw reader gives bytes, so the length is 1000 × 2352 = 2352000.
    EXPECT_EQ(raw->length(), 2352000);
}

TEST_F(CdTrackTest, SeekReadsFromTheSectorAndByte) {
    addDrive(3, SimulatedDisc().pattern(40).pattern(1000));
    install();
    auto reader = identify(reference(2));
    ASSERT_TRUE(reader);
    // Track 2 begins right after the 40 sectors of track 1.
    EXPECT_EQ(reader->startSector(), 40u);
    std::string failure;
    auto raw = reader->rawReader(failure);
    ASSERT_TRUE(raw);
    ASSERT_TRUE(raw->seek(2352 * 30 + 5));
    // Past the end of the first block, too.
    std::vector<uint8_t> bytes(2352 * 30);
    ASSERT_EQ(raw->read(bytes.data(), static_cast<int32_t>(bytes.size())), static_cast<int32_t>(bytes.size()));
    for (uint32_t i = 0; i < bytes.size(); ++i) {
        const uint32_t position = 2352 * 30 + 5 + i;
        // Positions are relative to the track. For i = 0 the position is 70565, which lands on
        // disc sector 40 + 30 = 70 at byte 5.
        ASSERT_EQ(bytes[i], SimulatedDisc::patternByte(40 + position / 2352, position % 2352)) << "byte " << i;
    }
}

TEST_F(CdTrackTest, SeekBeyondTheTrackFailsAndItsEndReadsNothing) {
    addDrive(3, SimulatedDisc().pattern(10));
    install();
    auto reader = identify(reference(1));
    ASSERT_TRUE(reader);
    std::string failure;
    auto raw = reader->rawReader(failure);
    ASSERT_TRUE(raw);
    EXPECT_FALSE(raw->seek(2352 * 10 + 1));
    EXPECT_FALSE(raw->seek(-1));
    // Seeking to exactly 10 × 2352 = 23520, the end, is allowed. One byte past the end fails, and
    // so does a negative position.
    EXPECT_TRUE(raw->seek(2352 * 10));
    uint8_t byte = 0;
    EXPECT_EQ(raw->read(&byte, 1), 0);
}

TEST_F(CdTrackTest, TrackIsReadInBlocksOfAtMost26Sectors) {
    auto drive = addDrive(3, SimulatedDisc().pattern(1000));
    install();
    auto reader = identify(reference(1));
    ASSERT_TRUE(reader);
    std::string failure;
    auto raw = reader->rawReader(failure);
    ASSERT_TRUE(raw);
    // The commands issued while identifying and opening are cleared, so only the reads are
    // counted.
    drive->clearCommands();
    std::vector<uint8_t> bytes(5000);
    int64_t total = 0;
    while (int32_t n = raw->read(bytes.data(), static_cast<int32_t>(bytes.size()))) total += n;
    EXPECT_EQ(total, 2352000);
    std::vector<int> counts;
    uint32_t next = 0;
    for (const auto& c : drive->commands()) {
        ASSERT_EQ(c.cdb[0], 0xBE);
        // Each command has opcode 0xBE. The test reads its sector number from cdb bytes 3 to 5,
        // high byte first, and its sector count from byte 8. The sectors must follow on without
        // gaps, starting at 0.
        const uint32_t sector = (uint32_t{c.cdb[3]} << 16) | (uint32_t{c.cdb[4]} << 8) | c.cdb[5];
        EXPECT_EQ(sector, next);
        next += c.cdb[8];
        counts.push_back(c.cdb[8]);
    }
    // 38 × 26 = 988 sectors, and a last block of 12 makes up the 1000.
    std::vector<int> expected(38, 26);
    expected.push_back(12);
    EXPECT_EQ(counts, expected);
}

TEST_F(CdTrackTest, TrackBeforeTheDataTrackOfAnEnhancedDisc) {
    // The data session starts 11400 sectors after the audio session ends.
    addDrive(3, SimulatedDisc().pattern(1000).pattern(20000).dataTrack(5000, 11400));
    install();
    auto first = identify(reference(1));
    auto last = identify(reference(2));
    ASSERT_TRUE(first && last);
    EXPECT_EQ(first->sectors(), 1000u);
    EXPECT_EQ(last->startSector(), 1000u);
    // The last audio track's length is 20000 + 11400 − 11250 = 20150 sectors, not its pattern
    // length of 20000.
    EXPECT_EQ(last->sectors(), 20000u + 11400u - 11250u);
}

TEST_F(CdTrackTest, TrackAddressesInMinutesSecondsAndFrames) {
    addDrive(3, SimulatedDisc().pattern(40).pattern(1000));
    install();
    // The user keeps the layer started, so slot 1's setting is still in place when the track is
    // identified.
    cd::CdLayerUser user;
    ASSERT_TRUE(user.started());
    ASSERT_EQ(cd::CdLayer::process().setSlotSetting(1, 1), 0);
    auto reader = identify(reference(2));
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->startSector(), 40u);
    // With the slot set to setting 1, the start and length still come out the same, 40 and 1000.
    EXPECT_EQ(reader->sectors(), 1000u);
}

struct LetterCase {
    const char* name;
    char pathLetter;   // the drive letter the reference's path names; 0 for none
    uint32_t sectors;  // of the drive it reads
};

class DriveByLetter : public CdTrackTest, public ::testing::WithParamInterface<LetterCase> {};

TEST_P(DriveByLetter, ReadsTheDriveItNames) {
    int first = 3, second = 4;  // D holds a 300-sector track, E a 500-sector one
    const char wanted = GetParam().pathLetter;
#ifdef _WIN32
    // Paths name the drive they are on: the scratch folder's drive plays the wanted
    // letter, the simulated drives trading letters with it.
    if (wanted == 0 || std::islower(static_cast<unsigned char>(wanted))) GTEST_SKIP() << "every path has its drive";
    const std::string path = reference(1);
    // The letter index of the scratch folder's drive. The loop below swaps that index with the
    // wanted one, so the simulated drive that should answer takes the path's real drive.
    const int actual = std::toupper(static_cast<unsigned char>(path[0])) - 'A';
    const int named = wanted - 'A';
    for (int* letter : {&first, &second}) {
        if (*letter == named) *letter = actual;
        else if (*letter == actual) *letter = named;
    }
#else
    // Elsewhere a folder such as "E:" stands in for the drive, or no folder is used when there is
    // no letter.
    const std::string path = reference(1, wanted ? std::string(1, wanted) + ":" : "");
#endif
    // Index 3 (D) holds 300 sectors and index 4 (E) holds 500. A lowercase letter still reads E,
    // while G, which has no drive, and a path with no letter both read the first drive's 300.
    addDrive(first, SimulatedDisc().pattern(300));
    addDrive(second, SimulatedDisc().pattern(500));
    install();
    auto reader = identify(path);
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->ready());
    EXPECT_EQ(reader->sectors(), GetParam().sectors);
}

INSTANTIATE_TEST_SUITE_P(Paths, DriveByLetter,
                         ::testing::Values(LetterCase{"SecondDrive", 'E', 500}, LetterCase{"LowerCase", 'e', 500},
                                           LetterCase{"FirstDrive", 'D', 300},
                                           LetterCase{"LetterWithoutDrive", 'G', 300},
                                           LetterCase{"NoLetter", 0, 300}),
                         [](const auto& info) { return std::string(info.param.name); });

struct NotFoundCase {
    const char* name;
    uint16_t track;
    bool refuseToc;
};

class TrackNotFound : public CdTrackTest, public ::testing::WithParamInterface<NotFoundCase> {};

TEST_P(TrackNotFound, FailsWithTheCdDriveText) {
    auto drive = addDrive(3, SimulatedDisc().pattern(100).pattern(100));
    // Refusing opcode 0x43 leaves the drive without a table of contents. Track 0 and track 3 on
    // this two-track disc are not found either.
    if (GetParam().refuseToc) drive->refuseOpcode(0x43);
    install();
    auto reader = identify(reference(GetParam().track));
    ASSERT_TRUE(reader);
    // identify still returns a reader, but it is not ready. The failure shows up when the raw
    // reader is asked for, and again when a WaveSource opens the track.
    EXPECT_FALSE(reader->ready());
    std::string failure;
    EXPECT_FALSE(reader->rawReader(failure));
    EXPECT_EQ(failure, "Attempt to open CD drive failed.");
    WaveSource source;
    EXPECT_EQ(source.open(makeT<FileRef>(reference(GetParam().track))), 2);
    EXPECT_EQ(source.errorText(), "Attempt to open CD drive failed.");
}

INSTANTIATE_TEST_SUITE_P(Cases, TrackNotFound,
                         ::testing::Values(NotFoundCase{"TrackZero", 0, false}, NotFoundCase{"PastLastTrack", 3, false},
                                           NotFoundCase{"NoTableOfContents", 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

class FailedReads : public CdTrackTest, public ::testing::WithParamInterface<int> {};

TEST_P(FailedReads, ThreeEndTheStream) {
    auto drive = addDrive(3, SimulatedDisc().pattern(100));
    install();
    auto reader = identify(reference(1));
    ASSERT_TRUE(reader);
    std::string failure;
    auto raw = reader->rawReader(failure);
    ASSERT_TRUE(raw);
    std::vector<uint8_t> bytes(26 * 2352);
    // The first full 26-sector read succeeds before any failures are set.
    ASSERT_EQ(raw->read(bytes.data(), static_cast<int32_t>(bytes.size())), static_cast<int32_t>(bytes.size()));
    drive->failReads(GetParam());
    int64_t rest = 0;
    while (int32_t n = raw->read(bytes.data(), static_cast<int32_t>(bytes.size()))) rest += n;
    // With one or two failed reads the remaining 100 − 26 = 74 sectors still arrive, but a third
    // failure ends the stream with nothing more.
    EXPECT_EQ(rest, GetParam() < 3 ? 74 * 2352 : 0);
}

INSTANTIATE_TEST_SUITE_P(Failures, FailedReads, ::testing::Values(1, 2, 3));

TEST_F(CdTrackTest, AfterThreeFailedReadsTheAnalysisReadsZeros) {
    auto drive = addDrive(3, SimulatedDisc().pattern(200));
    install();
    // The drive's read method is known, so the failures hit it, not detection.
    cd::CdLayerUser user;
    ASSERT_TRUE(user.started());
    // Setting slot 1's kind ahead of time means the failures hit the reads themselves and not the
    // drive's detection step.
    ASSERT_EQ(cd::CdLayer::process().setSlotKind(1, 2), 0);
    for (int failures : {2, 3}) {
        WaveSource source;
        // Each pass opens a new source, so failures from the earlier pass carry nothing over.
        ASSERT_EQ(source.open(makeT<FileRef>(reference(1))), 0);
        drive->failReads(failures);
        std::vector<int32_t> samples(static_cast<size_t>(source.length()));
        source.read_range(samples.data(), 0, source.length());
        const bool allZero = std::all_of(samples.begin(), samples.end(), [](int32_t s) { return s == 0; });
        // Two failures still give real samples, while three leave the whole range reading zeros.
        EXPECT_EQ(allZero, failures == 3) << failures << " failures";
    }
}

}  // namespace
