// Reading sectors by read-method kind: the detection order, the commands each kind
// sends before its first read, the release hook, and the request errors.
#include "audio/cd/ReadMethods.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <vector>

#include "audio/cd/CdErrors.h"
#include "audio/cd/CdLayer.h"
#include "tests/support/SimulatedCdDrive.h"

using namespace kalderin::cd;
using testsupport::ReceivedCommand;
using testsupport::SimulatedCdDrive;
using testsupport::SimulatedCdScope;
using testsupport::SimulatedDisc;
using testsupport::SimulatedDriveSystem;

namespace {

// A short name for a received command: "BE/F0" (READ CD and its transfer flags),
// "15/10/20" (MODE SELECT, byte 1, list length), otherwise the opcode.
std::string nameOf(const ReceivedCommand& c) {
    // 32 bytes holds the longest form, such as "15/10/255", with room to spare.
    char text[32];
    if (c.cdb[0] == 0xBE) std::snprintf(text, sizeof text, "BE/%02X", c.cdb[9]);
    else if (c.cdb[0] == 0x15) std::snprintf(text, sizeof text, "15/%02X/%d", c.cdb[1], c.cdb[4]);
    else std::snprintf(text, sizeof text, "%02X", c.cdb[0]);
    return text;
}

std::vector<std::string> namesOf(const std::vector<ReceivedCommand>& commands) {
    std::vector<std::string> names;
    for (const auto& c : commands) names.push_back(nameOf(c));
    return names;
}

std::vector<std::string> repeat(const std::string& name, int times) { return std::vector<std::string>(times, name); }

// Concatenates the parts in order. It is used to build expected command sequences from the
// repeated attempts of each probe.
std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A nonzero LUN shows which commands carry it. The 0x28 reads expect kLun << 5 in byte 1, while
// READ CD and the vendor reads keep 0 there.
constexpr uint8_t kLun = 1;

class ReadMethodsTest : public ::testing::Test {
protected:
    // The scope is created before CdLayerUser and destroyed after it (see TearDown). The layer
    // must start and list exactly this one drive. Commands sent during startup are cleared, so
    // each test sees only its own.
    void SetUp() override {
        system = std::make_shared<SimulatedDriveSystem>();
        drive = system->add("sim0", 3, {0, 0, 0, kLun}, SimulatedDisc().pattern(100));
        scope = std::make_unique<SimulatedCdScope>(system);
        user = std::make_unique<CdLayerUser>();
        ASSERT_TRUE(user->started());
        ASSERT_EQ(CdLayer::process().driveList().size(), 1u);
        slot = CdLayer::process().driveList()[0].slot;
        drive->clearCommands();
    }
    void TearDown() override {
        user.reset();
        scope.reset();
    }

    // Reads sectors 10 and 11 and checks they hold the disc's bytes.
    int readTwo() {
        // Two sectors of 2352 bytes each. Byte i belongs to sector 10 + i / 2352 at offset i %
        // 2352, so i = 2360 is byte 8 of sector 11. Data is only checked on success, and only the
        // first mismatch is reported.
        std::vector<uint8_t> buffer(2 * 2352, 0);
        const int rc = CdLayer::process().readSectors(slot, 10, 2, buffer.data(), buffer.size());
        if (rc == 0) {
            for (uint32_t i = 0; i < buffer.size(); ++i) {
                if (buffer[i] != SimulatedDisc::patternByte(10 + i / 2352, i % 2352)) {
                    ADD_FAILURE() << "byte " << i << " differs";
                    break;
                }
            }
        }
        return rc;
    }

    std::shared_ptr<SimulatedDriveSystem> system;
    std::shared_ptr<SimulatedCdDrive> drive;
    std::unique_ptr<SimulatedCdScope> scope;
    std::unique_ptr<CdLayerUser> user;
    int slot = 0;
};

// Bit 0x10 of byte 1 separates the page-format MODE SELECT, shown as "15/10/..", from the plain
// one, shown as "15/00/..".
bool pageFormat(const std::vector<uint8_t>& cdb) { return cdb[0] == 0x15 && (cdb[1] & 0x10); }
bool plainModeSelect(const std::vector<uint8_t>& cdb) { return cdb[0] == 0x15 && !(cdb[1] & 0x10); }
// A READ CD whose byte 9 is 0xF0, the kind 2 read.
bool wholeSectorReadCd(const std::vector<uint8_t>& cdb) { return cdb[0] == 0xBE && cdb[9] == 0xF0; }

// onlyThisWorks makes every kind tried before the expected one fail. commands is the exact log
// that detection must leave.
struct DetectionCase {
    const char* name;
    int kind;
    std::function<void(SimulatedCdDrive&)> onlyThisWorks;
    std::vector<std::string> commands;
};

class Detection : public ReadMethodsTest, public ::testing::WithParamInterface<DetectionCase> {};

// Kind 0 means no kind has been detected yet. The first read detects the kind and stores it, and
// after that a read sends exactly one command with no probing or preparation.
TEST_P(Detection, PicksTheOnlyKindThatWorksInOrder) {
    GetParam().onlyThisWorks(*drive);
    ASSERT_EQ(CdLayer::process().slotKind(slot), 0);
    EXPECT_EQ(readTwo(), 0);
    EXPECT_EQ(CdLayer::process().slotKind(slot), GetParam().kind);
    EXPECT_EQ(namesOf(drive->commands()), GetParam().commands);
    // Once found, the kind reads at once.
    drive->clearCommands();
    EXPECT_EQ(readTwo(), 0);
    EXPECT_EQ(drive->commands().size(), 1u);
}

// Each failing probe is tried three times: kind 2's BE/F0, then kind 1's BE/10. Kind 8 sends its
// two page-format selects before each set of three reads. Kind 4 sends one plain select before its
// reads.
const auto kReadCdTried = join({repeat("BE/F0", 3), repeat("BE/10", 3)});
const auto kEighthTried = std::vector<std::string>{"15/10/20", "15/10/20", "28", "28", "28"};
const auto kFourthTried = std::vector<std::string>{"15/00/12", "28", "28", "28"};

// The logs give the detection order 2, 1, 8, 4, 5, 6, 7. In "Four", the refused page-format select
// counts as an attempt, and its reads are never sent. Kinds 5 to 7 each send 4B first. Kind 7
// succeeds only after an empty 8-byte page-format select.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Detection,
    ::testing::Values(
        DetectionCase{"Two", 2, [](SimulatedCdDrive&) {}, {"BE/F0"}},
        DetectionCase{"One", 1, [](SimulatedCdDrive& d) { d.refuse(wholeSectorReadCd); },
                      join({repeat("BE/F0", 3), {"BE/10"}})},
        DetectionCase{"Eight", 8,
                      [](SimulatedCdDrive& d) {
                          d.refuseOpcode(0xBE);
                          d.refuse(plainModeSelect);
                      },
                      join({kReadCdTried, {"15/10/20", "15/10/20", "28"}})},
        DetectionCase{"Four", 4,
                      [](SimulatedCdDrive& d) {
                          d.refuseOpcode(0xBE);
                          d.refuse(pageFormat);
                      },
                      join({kReadCdTried, repeat("15/10/20", 3), {"15/00/12", "28"}})},
        DetectionCase{"Five", 5,
                      [](SimulatedCdDrive& d) {
                          d.refuseOpcode(0xBE);
                          d.refuseOpcode(0x28);
                          d.refuseOpcode(0xD4);
                      },
                      join({kReadCdTried, kEighthTried, kFourthTried, {"4B", "D8"}})},
        DetectionCase{"Six", 6,
                      [](SimulatedCdDrive& d) {
                          d.refuseOpcode(0xBE);
                          d.refuseOpcode(0x28);
                          d.refuseOpcode(0xD8);
                      },
                      join({kReadCdTried, kEighthTried, kFourthTried, {"4B", "D8", "D8", "D8"}, {"4B", "D4"}})},
        DetectionCase{"Seven", 7,
                      [](SimulatedCdDrive& d) {
                          d.refuseOpcode(0xBE);
                          d.refuseOpcode(0x28);
                          d.refuseOpcode(0xD8);
                          d.requireEmptyModeSelectBeforeD4();
                      },
                      join({kReadCdTried, kEighthTried, kFourthTried, {"4B", "D8", "D8", "D8"},
                            {"4B", "D4", "D4", "D4"}, {"4B", "15/10/8", "D4"}})}),
    [](const auto& info) { return std::string(info.param.name); });

// With all four read opcodes refused, each of the seven probed kinds sends its read three times:
// 21 reads in total, with selects and 4B not counted. The error is kRequestFailed and the last
// ASPI status is 4.
TEST_F(ReadMethodsTest, NothingWorksLeavesKindZero) {
    for (uint8_t op : {0xBE, 0x28, 0xD8, 0xD4}) drive->refuseOpcode(op);
    EXPECT_EQ(readTwo(), kRequestFailed);
    EXPECT_EQ(lastError(), kRequestFailed);
    EXPECT_EQ(lastAspiStatus(), 4);
    EXPECT_EQ(CdLayer::process().slotKind(slot), 0);
    const auto names = namesOf(drive->commands());
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n == "BE/F0" || n == "BE/10" || n == "28" ||
                                                              n == "D8" || n == "D4"; }),
              7 * 3);
}

// releaseHook says whether closing the device must send the select that restores 2048-byte blocks.
struct KindCase {
    const char* name;
    int kind;
    std::vector<uint8_t> read;                       // the read command's bytes for sectors 10..11
    std::vector<std::vector<uint8_t>> parameterLists;  // lists sent before it, in order
    bool releaseHook;
};

class KindCommands : public ReadMethodsTest, public ::testing::WithParamInterface<KindCase> {};

// The kind is set directly, so no detection runs, and two reads follow. Each parameter list must
// appear once while the read appears twice and unchanged, which shows preparation happens once per
// slot. Selects carry data Out, 4B carries none, and every other command is a read of 4704 bytes
// In.
TEST_P(KindCommands, AreSentExactlyAndPreparedOnce) {
    const KindCase& c = GetParam();
    ASSERT_EQ(CdLayer::process().setSlotKind(slot, c.kind), 0);
    EXPECT_EQ(readTwo(), 0);
    EXPECT_EQ(readTwo(), 0);
    const auto seen = drive->commands();
    std::vector<std::vector<uint8_t>> lists;
    std::vector<ReceivedCommand> reads;
    for (const auto& r : seen) {
        if (r.cdb[0] == 0x15) {
            lists.push_back(r.dataOut);
            EXPECT_EQ(r.direction, platform::cd::DataDirection::Out);
        } else if (r.cdb[0] == 0x4B) {
            EXPECT_EQ(r.direction, platform::cd::DataDirection::None);
        } else {
            reads.push_back(r);
            EXPECT_EQ(r.direction, platform::cd::DataDirection::In);
            EXPECT_EQ(r.length, 2u * 2352);
        }
    }
    EXPECT_EQ(lists, c.parameterLists);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].cdb, c.read);
    EXPECT_EQ(reads[1].cdb, c.read);

    // Closing the device puts vendor-read drives back to 2048-byte data blocks.
    drive->clearCommands();
    EXPECT_EQ(CdLayer::process().closeDevice(slot), 0);
    const auto closing = drive->commands();
    if (c.releaseHook) {
        ASSERT_EQ(closing.size(), 1u);
        // The last three bytes of the list, 0x000800, equal 2048.
        EXPECT_EQ(closing[0].cdb, (std::vector<uint8_t>{0x15, 0, 0, 0, 12, 0}));
        EXPECT_EQ(closing[0].dataOut, (std::vector<uint8_t>{0, 0, 0, 8, 0x53, 0, 0, 0, 0, 0x00, 0x08, 0x00}));
    } else {
        EXPECT_TRUE(closing.empty());
    }
    // A closed slot is no longer in use, so asking for its kind gives kBadSlot.
    EXPECT_EQ(CdLayer::process().slotKind(slot), kBadSlot);
}

// An 8-byte header that announces one 8-byte block descriptor. The descriptor's last three bytes,
// 0x000930, equal 2352.
const std::vector<uint8_t> kAudioBlocks = {0, 0, 0, 8, 0, 0, 0, 0, 0, 0x00, 0x09, 0x30};
std::vector<uint8_t> withPage(std::vector<uint8_t> list, std::vector<uint8_t> page) {
    list.insert(list.end(), page.begin(), page.end());
    return list;
}

// The sector number 10 is in byte 5 of every read. The transfer count 2 is in byte 9 for 0xD8 and
// in byte 8 for the others. Kinds 1 and 2 differ only in byte 9. Kinds 3 and 4 send the same list
// and read, and kind 8 sends two lists, each with a different mode page.
INSTANTIATE_TEST_SUITE_P(
    Kinds, KindCommands,
    ::testing::Values(
        KindCase{"One", 1, {0xBE, 0, 0, 0, 0, 10, 0, 0, 2, 0x10, 0, 0}, {}, false},
        KindCase{"Two", 2, {0xBE, 0, 0, 0, 0, 10, 0, 0, 2, 0xF0, 0, 0}, {}, false},
        KindCase{"Three", 3, {0x28, kLun << 5, 0, 0, 0, 10, 0, 0, 2, 0}, {kAudioBlocks}, false},
        KindCase{"Four", 4, {0x28, kLun << 5, 0, 0, 0, 10, 0, 0, 2, 0}, {kAudioBlocks}, false},
        KindCase{"Five", 5, {0xD8, 0, 0, 0, 0, 10, 0, 0, 0, 2, 0, 0}, {}, true},
        KindCase{"Six", 6, {0xD4, 0, 0, 0, 0, 10, 0, 0, 2, 0}, {}, true},
        KindCase{"Seven", 7, {0xD4, 0, 0, 0, 0, 10, 0, 0, 2, 0}, {std::vector<uint8_t>(8, 0)}, true},
        KindCase{"Eight",
                 8,
                 {0x28, kLun << 5, 0, 0, 0, 10, 0, 0, 2, 0},
                 {withPage(kAudioBlocks, {0x23, 6, 0, 0, 0, 0, 0, 0x80}),
                  withPage(kAudioBlocks, {0x01, 6, 0x20, 7, 0, 0, 0, 0})},
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// A refused block-size select fails the read before any read is sent. Preparation is not recorded
// as done, so the next read sends the select again.
TEST_F(ReadMethodsTest, RefusedBlockSizeFailsTheReadAndIsSentAgain) {
    drive->refuseOpcode(0x15);
    ASSERT_EQ(CdLayer::process().setSlotKind(slot, 4), 0);
    EXPECT_EQ(readTwo(), kRequestFailed);
    EXPECT_EQ(readTwo(), kRequestFailed);
    EXPECT_EQ(namesOf(drive->commands()), (std::vector<std::string>{"15/00/12", "15/00/12"}));
}

// For kind 7, a refused 4B and a refused empty select do not stop the D4 read, which still
// succeeds.
TEST_F(ReadMethodsTest, VendorPreparationOutcomeIsIgnored) {
    drive->refuseOpcode(0x4B);
    drive->refuseOpcode(0x15);
    ASSERT_EQ(CdLayer::process().setSlotKind(slot, 7), 0);
    EXPECT_EQ(readTwo(), 0);
    EXPECT_EQ(namesOf(drive->commands()), (std::vector<std::string>{"4B", "15/10/8", "D4"}));
}

// The release select is sent only after a vendor read has run. A slot closed before any read sends
// nothing.
TEST_F(ReadMethodsTest, ClosingBeforeAnyVendorReadSendsNothing) {
    ASSERT_EQ(CdLayer::process().setSlotKind(slot, 5), 0);
    EXPECT_EQ(CdLayer::process().closeDevice(slot), 0);
    EXPECT_TRUE(drive->commands().empty());
}

struct ErrorCase {
    const char* name;
    // Nonzero values are passed to readSectors as they are.
    int slot;  // 0: the open slot
    uint32_t count;
    size_t bufferBytes;
    int error;
};

class ReadErrors : public ReadMethodsTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ReadErrors, AreReportedWithoutACommand) {
    const ErrorCase& c = GetParam();
    // The buffer has one more byte than the size reported to readSectors, so the short case still
    // points into valid memory.
    std::vector<uint8_t> buffer(c.bufferBytes + 1);
    clearLastError();
    EXPECT_EQ(CdLayer::process().readSectors(c.slot ? c.slot : slot, 0, c.count, buffer.data(), c.bufferBytes),
              c.error);
    EXPECT_EQ(lastError(), c.error);
    EXPECT_TRUE(drive->commands().empty());
}

// Two sectors need 4704 bytes, so 4703 gives kBufferTooSmall. Slot 9 is unused, slots -1 and 17
// are refused, and a count of 0 is malformed. Each error must appear before any command is sent.
INSTANTIATE_TEST_SUITE_P(Cases, ReadErrors,
                         ::testing::Values(ErrorCase{"BufferOneByteShort", 0, 2, 2 * 2352 - 1, kBufferTooSmall},
                                           ErrorCase{"SlotNotInUse", 9, 1, 2352, kBadSlot},
                                           ErrorCase{"SlotZero", -1, 1, 2352, kBadSlot},
                                           ErrorCase{"SlotSeventeen", 17, 1, 2352, kBadSlot},
                                           ErrorCase{"NoSectors", 0, 0, 2352, kMalformedRequest}),
                         [](const auto& info) { return std::string(info.param.name); });

// The media change is handled below readSectors: the drive is reopened once and the read still
// succeeds.
TEST_F(ReadMethodsTest, AMediaChangeIsReadThrough) {
    ASSERT_EQ(CdLayer::process().setSlotKind(slot, 2), 0);
    const int opens = drive->opens();
    drive->reportMediaChangeOnce();
    EXPECT_EQ(readTwo(), 0);
    EXPECT_EQ(drive->opens(), opens + 1);
}

// The slot setting chooses the address form, not the flag passed in. msf starts as the opposite of
// the expected value, and readToc sets it. Setting 1 sends byte 1 = 2 and returns the lead-out as
// minutes, seconds and frames, while setting 0 returns the sector number. Bytes 7 and 8 ask for
// 0x0324 = 804 bytes.
TEST_F(ReadMethodsTest, TableOfContentsInEitherAddressForm) {
    for (uint32_t setting : {0u, 1u}) {
        ASSERT_EQ(CdLayer::process().setSlotSetting(slot, setting), 0);
        uint8_t toc[kTocBytes] = {};
        bool msf = !setting;
        drive->clearCommands();
        ASSERT_EQ(CdLayer::process().readToc(slot, toc, msf), 0);
        EXPECT_EQ(msf, setting != 0);
        ASSERT_EQ(drive->commands().size(), 1u);
        EXPECT_EQ(drive->commands()[0].cdb, (std::vector<uint8_t>{0x43, static_cast<uint8_t>(setting ? 2 : 0), 0, 0, 0,
                                                                  0, 0, 0x03, 0x24, 0}));
        // Lead-out of a 100-sector disc: sector 100 or 00:03:25 (250 frames).
        if (setting) EXPECT_EQ((std::vector<int>{toc[16], toc[17], toc[18], toc[19]}), (std::vector<int>{0, 0, 3, 25}));
        else EXPECT_EQ((std::vector<int>{toc[16], toc[17], toc[18], toc[19]}), (std::vector<int>{0, 0, 0, 100}));
    }
}

}  // namespace
