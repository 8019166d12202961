// The own request layer answering ASPI request blocks for simulated drives.
#include "audio/cd/NqAspi.h"

#include <gtest/gtest.h>

#include <cstring>

#include "audio/cd/CdErrors.h"
#include "audio/cd/DeviceDescription.h"
#include "audio/cd/Requests.h"
#include "platform/NamedObjects.h"
#include "tests/support/SimulatedCdDrive.h"

using namespace kalderin::cd;
using testsupport::SimulatedDisc;
using testsupport::SimulatedDriveSystem;

namespace {

// Each test gets two fresh drives and an NqAspi built over them.
class NqAspiTest : public ::testing::Test {
protected:
    // Drives at ports 0 and 2 (letters D and E).
    void SetUp() override {
        system = std::make_shared<SimulatedDriveSystem>();
        first = system->add("sim0", 3, {0, 0, 0, 0}, SimulatedDisc().pattern(100));
        second = system->add("sim1", 4, {2, 0, 1, 0}, SimulatedDisc().pattern(200));
        // The layer only knows the drives that scanPassThroughDrives finds. The scan itself sends
        // commands, so the command logs are cleared afterwards and each test sees only its own
        // commands.
        layer = std::make_unique<NqAspi>(system, scanPassThroughDrives(*system));
        first->clearCommands();
        second->clearCommands();
    }

    // Builds an execute request for one adapter, target and LUN. Only cdb.length command bytes are
    // copied, the sense length is fixed at aspi::kSenseLength, and flags carry the transfer
    // direction.
    aspi::ExecuteScsiRequest request(const DeviceAddress& a, uint8_t flags, const Cdb& cdb, uint8_t* buffer,
                                     uint32_t length) {
        aspi::ExecuteScsiRequest r;
        r.header.command = aspi::kExecuteScsiCommand;
        r.header.adapter = a.adapter;
        r.header.flags = flags;
        r.target = a.target;
        r.lun = a.lun;
        r.buffer = buffer;
        r.bufferLength = length;
        r.senseLength = aspi::kSenseLength;
        r.cdbLength = cdb.length;
        std::memcpy(r.cdb, cdb.bytes.data(), cdb.length);
        return r;
    }

    std::shared_ptr<SimulatedDriveSystem> system;
    std::shared_ptr<testsupport::SimulatedCdDrive> first, second;
    std::unique_ptr<NqAspi> layer;
};

// The value is 0x100 plus the adapter count, and the count is the highest port plus one. Ports 0
// and 2 give 0x103, a lone drive on port 0 gives 0x101, and a lone drive on port 3 gives 0x104.
// With no drives the value is 0xE800 and carries no count.
TEST_F(NqAspiTest, SupportInfoCountsAdaptersUpToTheHighestPort) {
    EXPECT_EQ(layer->supportInfo(), 0x100u + 3);
    auto single = std::make_shared<SimulatedDriveSystem>();
    single->add("sim", 3, {0, 0, 0, 0}, SimulatedDisc().pattern(10));
    EXPECT_EQ(NqAspi(single, scanPassThroughDrives(*single)).supportInfo(), 0x101u);
    // A lone drive on port 3 still gets its adapter.
    auto high = std::make_shared<SimulatedDriveSystem>();
    high->add("sim", 3, {3, 0, 0, 0}, SimulatedDisc().pattern(10));
    EXPECT_EQ(NqAspi(high, scanPassThroughDrives(*high)).supportInfo(), 0x104u);
    auto none = std::make_shared<SimulatedDriveSystem>();
    EXPECT_EQ(NqAspi(none, scanPassThroughDrives(*none)).supportInfo(), 0xE800u);
}

// Adapter 1 holds no drive, yet it is answered because it lies below the count of 3. The adapter
// name is padded with spaces to 16 characters. Adapter 3 equals the count and is refused.
TEST_F(NqAspiTest, AdapterInquiryNamesTheLayerAndTheAdapter) {
    const auto inquiry = inquireAdapter(*layer, 1);
    ASSERT_TRUE(inquiry);
    EXPECT_EQ(inquiry->adapterCount, 3);
    EXPECT_EQ(inquiry->scsiId, 7);
    EXPECT_EQ(std::string(inquiry->managerId, 16), "NQASPI v0.000001");
    EXPECT_EQ(std::string(inquiry->adapterId, 16), "SCSI Adapter 1  ");
    EXPECT_EQ(inquiry->adapterUnique[3], 0);  // 8 targets

    aspi::HostAdapterInquiry beyond;
    beyond.header.command = aspi::kHostAdapterInquiry;
    beyond.header.adapter = 3;
    EXPECT_EQ(layer->send(&beyond), aspi::kInvalidAdapter);
}

// Address {2, 1, 0} is the second drive and reports type 5. Target 0 on adapter 2 holds nothing,
// so the request gets kNoDevice and the type field is set to 0x1F.
TEST_F(NqAspiTest, DeviceTypeOnlyForKnownDevices) {
    EXPECT_EQ(deviceTypeAt(*layer, {2, 1, 0}), std::optional<uint8_t>(5));
    aspi::DeviceTypeRequest unknown;
    unknown.header.command = aspi::kGetDeviceType;
    unknown.header.adapter = 2;
    unknown.target = 0;
    EXPECT_EQ(layer->send(&unknown), aspi::kNoDevice);
    EXPECT_EQ(unknown.deviceType, 0x1F);
}

// The reply is copied from the bytes kept at scan time and no command reaches the drive. Only the
// first 36 bytes are written, so byte 36 keeps the 0xEE fill even though the buffer holds 100.
TEST_F(NqAspiTest, InquiryIsAnsweredFromTheStoredBytes) {
    uint8_t data[100];
    std::memset(data, 0xEE, sizeof data);
    auto r = request({2, 1, 0}, kReadFlags, inquiryCommand(100), data, sizeof data);
    EXPECT_EQ(layer->send(&r), aspi::kComplete);
    EXPECT_TRUE(second->commands().empty());
    EXPECT_EQ(data[0], 5);
    EXPECT_EQ(deviceDescription(data, 36, {2, 1, 0}), "TESTLAB, SIMULATED DRIVE v1.00 (2:1:0)");
    EXPECT_EQ(data[36], 0xEE);
}

// The direction comes from the flags and the buffer: read flags give In, send flags give Out with
// the list's bytes copied across, and no buffer gives None. Each command is sent with a 5-second
// timeout. The 2352-byte block length shows the mode select reached the drive.
TEST_F(NqAspiTest, OtherCommandsPassThroughWithDirectionAndTimeout) {
    uint8_t toc[804] = {};
    auto read = request({0, 0, 0}, kReadFlags, readTocCommand(false), toc, sizeof toc);
    EXPECT_EQ(layer->send(&read), aspi::kComplete);
    std::vector<uint8_t> list = blockDescriptorList(0, 2352);
    auto select = request({0, 0, 0}, kSendFlags, modeSelectCommand(0, 12), list.data(), 12);
    EXPECT_EQ(layer->send(&select), aspi::kComplete);
    auto pause = request({0, 0, 0}, kSendFlags, pauseCommand(), nullptr, 0);
    EXPECT_EQ(layer->send(&pause), aspi::kComplete);

    const auto seen = first->commands();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].cdb[0], 0x43);
    EXPECT_EQ(seen[0].direction, platform::cd::DataDirection::In);
    EXPECT_EQ(seen[0].length, 804u);
    EXPECT_EQ(seen[0].timeoutSeconds, 5u);
    EXPECT_EQ(seen[1].direction, platform::cd::DataDirection::Out);
    EXPECT_EQ(seen[1].dataOut, list);
    EXPECT_EQ(seen[2].direction, platform::cd::DataDirection::None);
    EXPECT_EQ(toc[3], 1);  // last track
    EXPECT_EQ(first->blockLength(), 2352u);
}

// A refused command ends with kFailed. The request then carries the drive's target status 2 and
// its sense bytes, copied into the request's sense field.
TEST_F(NqAspiTest, FailureGivesStatusFourAndTheSense) {
    first->refuseOpcode(0x43);
    uint8_t toc[804];
    auto read = request({0, 0, 0}, kReadFlags, readTocCommand(false), toc, sizeof toc);
    EXPECT_EQ(layer->send(&read), aspi::kFailed);
    EXPECT_EQ(read.targetStatus, 2);
    EXPECT_EQ(read.sense[0], 0x70);
    EXPECT_EQ(read.sense[2], 0x05);
    EXPECT_EQ(read.sense[12], 0x24);
}

// After a reported media change the layer reopens the drive and sends the command again. The drive
// therefore logs two commands and one extra open.
TEST_F(NqAspiTest, MediaChangeReopensTheDriveAndRetriesOnce) {
    const int opens = first->opens();
    first->reportMediaChangeOnce();
    uint8_t toc[804];
    auto read = request({0, 0, 0}, kReadFlags, readTocCommand(false), toc, sizeof toc);
    EXPECT_EQ(layer->send(&read), aspi::kComplete);
    EXPECT_EQ(first->opens(), opens + 1);
    EXPECT_EQ(first->commands().size(), 2u);
}

// If the reopen fails, the command is not sent again and the request fails, so only the first
// attempt is logged.
TEST_F(NqAspiTest, MediaChangeWithADriveThatWillNotReopenFails) {
    first->reportMediaChangeOnce();
    first->refuseOpen();
    uint8_t toc[804];
    auto read = request({0, 0, 0}, kReadFlags, readTocCommand(false), toc, sizeof toc);
    EXPECT_EQ(layer->send(&read), aspi::kFailed);
    EXPECT_EQ(first->commands().size(), 1u);
}

// The event is reset first, so finding it set with a zero-timeout wait proves that send signalled
// it.
TEST_F(NqAspiTest, CompletionSetsTheRequestsEvent) {
    auto event = platform::createCompletionEvent();
    event->reset();
    uint8_t toc[804];
    auto read = request({0, 0, 0}, kReadFlags, readTocCommand(false), toc, sizeof toc);
    read.completionEvent = event->handle();
    layer->send(&read);
    EXPECT_TRUE(event->wait(0));
}

// Each case changes one field of an otherwise valid TOC request, or sends null when null is true,
// so only that change can cause the refusal.
struct BadRequestCase {
    const char* name;
    bool null;
    uint8_t command;
    uint8_t cdbLength;
    int error;
};

class NqAspiBadRequest : public NqAspiTest, public ::testing::WithParamInterface<BadRequestCase> {};

// lastError is cleared first, so the expected code must come from this call. A refused request
// must never reach the drive.
TEST_P(NqAspiBadRequest, IsRefusedWithItsCode) {
    const BadRequestCase& c = GetParam();
    clearLastError();
    uint8_t toc[804];
    auto r = request({0, 0, 0}, kReadFlags, readTocCommand(false), toc, sizeof toc);
    r.header.command = c.command;
    r.cdbLength = c.cdbLength;
    EXPECT_EQ(layer->send(c.null ? nullptr : &r), aspi::kInvalidRequest);
    EXPECT_EQ(lastError(), c.error);
    EXPECT_TRUE(first->commands().empty());
}

// Command-byte lengths of 0 and 17 are both refused as malformed, and so is command 9.
INSTANTIATE_TEST_SUITE_P(Cases, NqAspiBadRequest,
                         ::testing::Values(BadRequestCase{"NoRequest", true, 2, 10, kNoRequest},
                                           BadRequestCase{"UnknownCommand", false, 9, 10, kMalformedRequest},
                                           BadRequestCase{"EmptyCommandBytes", false, 2, 0, kMalformedRequest},
                                           BadRequestCase{"OverlongCommandBytes", false, 2, 17, kMalformedRequest}),
                         [](const auto& info) { return std::string(info.param.name); });

// Letters are those given when the drives were added in SetUp: 3 and 4. Adapter 1 has no drive, so
// it gives -1.
TEST_F(NqAspiTest, DriveLettersComeFromTheScan) {
    EXPECT_EQ(layer->driveLetterOf({0, 0, 0}), 3);
    EXPECT_EQ(layer->driveLetterOf({2, 1, 0}), 4);
    EXPECT_EQ(layer->driveLetterOf({1, 0, 0}), -1);
}

// Only "good" is kept. "closed" cannot be opened, and "mute" refuses opcode 0x12, the inquiry. The
// kept entry stores that inquiry reply, whose first byte 5 matches the type the layer reports.
TEST(PassThroughScan, SkipsDrivesThatCannotBeOpenedOrRefuseInquiry) {
    auto system = std::make_shared<SimulatedDriveSystem>();
    system->add("closed", 3, {0, 0, 0, 0}, SimulatedDisc().pattern(10))->refuseOpen();
    system->add("mute", 4, {0, 0, 1, 0}, SimulatedDisc().pattern(10))->refuseOpcode(0x12);
    system->add("good", 5, {0, 0, 2, 0}, SimulatedDisc().pattern(10));
    const auto devices = scanPassThroughDrives(*system);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].name.device, "good");
    EXPECT_EQ(devices[0].address.target, 2);
    EXPECT_EQ(devices[0].inquiry[0], 5);
}

}  // namespace
