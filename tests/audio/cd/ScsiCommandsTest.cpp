// The exact bytes of every command and mode parameter list the CD layer sends.
#include "audio/cd/ScsiCommands.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kalderin::cd;

namespace {

// Copies only the first `length` bytes of the command, widened to int so that a failed comparison
// prints numbers; bytes past the length never take part.
std::vector<int> bytesOf(const Cdb& c) { return std::vector<int>(c.bytes.begin(), c.bytes.begin() + c.length); }

// The name becomes the test's suffix through the name generator below, and `bytes` is the whole
// expected command.
struct CommandCase {
    const char* name;
    Cdb command;
    std::vector<int> bytes;
};

class CommandBytes : public ::testing::TestWithParam<CommandCase> {};

// Comparing vectors checks the length as well as the content, so a command one byte too long or
// too short fails.
TEST_P(CommandBytes, AreExact) { EXPECT_EQ(bytesOf(GetParam().command), GetParam().bytes); }

// Sector 0x012345 and count 26 (0x1A) show where address and count go.
INSTANTIATE_TEST_SUITE_P(
    All, CommandBytes,
    ::testing::Values(
        CommandCase{"Inquiry", inquiryCommand(100), {0x12, 0, 0, 0, 100, 0}},
        CommandCase{"TocLba", readTocCommand(false), {0x43, 0, 0, 0, 0, 0, 0, 0x03, 0x24, 0}},
        CommandCase{"TocMsf", readTocCommand(true), {0x43, 2, 0, 0, 0, 0, 0, 0x03, 0x24, 0}},
        CommandCase{"ReadCdUserData", readCdCommand(0x012345, 26, 0x10),
                    {0xBE, 0, 0, 0x01, 0x23, 0x45, 0, 0, 0x1A, 0x10, 0, 0}},
        CommandCase{"ReadCdWholeSector", readCdCommand(0x012345, 26, 0xF0),
                    {0xBE, 0, 0, 0x01, 0x23, 0x45, 0, 0, 0x1A, 0xF0, 0, 0}},
        CommandCase{"Read10Lun0", read10Command(0, 0x012345, 26), {0x28, 0, 0, 0x01, 0x23, 0x45, 0, 0, 0x1A, 0}},
        CommandCase{"Read10Lun5", read10Command(5, 7, 1), {0x28, 0xA0, 0, 0, 0, 7, 0, 0, 1, 0}},
        CommandCase{"VendorD8", vendorReadD8Command(0x012345, 26),
                    {0xD8, 0, 0, 0x01, 0x23, 0x45, 0, 0, 0, 0x1A, 0, 0}},
        CommandCase{"VendorD4", vendorReadD4Command(0x012345, 26), {0xD4, 0, 0, 0x01, 0x23, 0x45, 0, 0, 0x1A, 0}},
        CommandCase{"ModeSelectPlain", modeSelectCommand(0, 12), {0x15, 0, 0, 0, 12, 0}},
        CommandCase{"ModeSelectPageFormat", modeSelectCommand(0x10, 20), {0x15, 0x10, 0, 0, 20, 0}},
        CommandCase{"Pause", pauseCommand(), {0x4B, 0, 0, 0, 0, 0, 0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// The list is a 4-byte header whose last byte, 8, is the descriptor length, then an 8-byte
// descriptor with the first argument in its first byte and the block length in its last three
// bytes, big-endian: 2352 = 0x000930.
TEST(ModeParameterLists, AudioBlocks) {
    EXPECT_EQ(blockDescriptorList(0, 2352), (std::vector<uint8_t>{0, 0, 0, 8, 0, 0, 0, 0, 0, 0x00, 0x09, 0x30}));
}

// Same layout: 0x53 lands in the descriptor's first byte, and 2048 = 0x000800 fills the last
// three.
TEST(ModeParameterLists, DataBlocksOfTheReleaseHook) {
    EXPECT_EQ(blockDescriptorList(0x53, 2048), (std::vector<uint8_t>{0, 0, 0, 8, 0x53, 0, 0, 0, 0, 0x00, 0x08, 0x00}));
}

// The page variant appends a page after the same 12 bytes; each page here is 8 bytes, and its
// second byte, 6, counts the bytes that follow it.
TEST(ModeParameterLists, PagesOfTheEighthMethod) {
    EXPECT_EQ(blockDescriptorListWithPage(0, 2352, kVendorModePage),
              (std::vector<uint8_t>{0, 0, 0, 8, 0, 0, 0, 0, 0, 0x00, 0x09, 0x30, 0x23, 6, 0, 0, 0, 0, 0, 0x80}));
    EXPECT_EQ(blockDescriptorListWithPage(0, 2352, kErrorRecoveryPage),
              (std::vector<uint8_t>{0, 0, 0, 8, 0, 0, 0, 0, 0, 0x00, 0x09, 0x30, 0x01, 6, 0x20, 7, 0, 0, 0, 0}));
}

}  // namespace
