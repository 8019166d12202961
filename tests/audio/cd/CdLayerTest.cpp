// Starting the CD layer: the layer choice, the shared table, the device slots and
// the drive list, with simulated drives.
#include "audio/cd/CdLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "audio/cd/CdErrors.h"
#include "audio/cd/CdObjectNames.h"
#include "audio/cd/DeviceSlots.h"
#include "audio/cd/NqAspi.h"
#include "tests/support/SimulatedCdDrive.h"

using namespace kalderin::cd;
using testsupport::SimulatedCdScope;
using testsupport::SimulatedDisc;
using testsupport::SimulatedDriveSystem;

namespace {

// Holds a named mutex on a thread of its own until told to let go.
class MutexHolder {
public:
    // Opens and takes the named mutex on a worker thread, which keeps it until the destructor
    // runs. The code under test runs on the test's own thread, so it finds the mutex owned by
    // another thread and has to wait. The constructor returns only after the worker has reported,
    // so held() is settled from then on.
    explicit MutexHolder(const std::string& name) {
        thread_ = std::thread([this, name] {
            auto mutex = platform::openNamedMutex(name);
            // False if the mutex cannot be opened (the null check short-circuits) or if the wait
            // up to 1000 ends other than Acquired; the test then fails on holder.held() instead of
            // hanging.
            const bool held = mutex && mutex->wait(1000) == platform::NamedMutex::Wait::Acquired;
            // held_ and ready_ are written under m_ so the constructor's predicate wait sees both
            // together.
            std::unique_lock<std::mutex> lock(m_);
            held_ = held;
            ready_ = true;
            changed_.notify_all();
            // The worker keeps the mutex until the destructor sets done_. It releases the mutex
            // only if it acquired it, so a failed wait never calls release.
            changed_.wait(lock, [this] { return done_; });
            if (held) mutex->release();
        });
        std::unique_lock<std::mutex> lock(m_);
        // The predicate covers a notify that fires before this wait starts, and covers spurious
        // wakeups.
        changed_.wait(lock, [this] { return ready_; });
    }
    // done_ is set under the lock and the worker is woken and joined, so the named mutex is free
    // again once the holder leaves scope and later tests can take it.
    ~MutexHolder() {
        {
            std::lock_guard<std::mutex> lock(m_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    // Read without the lock; this is ordered because held_ was written before ready_ under m_ and
    // the constructor waited for ready_.
    bool held() const { return held_; }

private:
    std::thread thread_;
    std::mutex m_;
    std::condition_variable changed_;
    bool ready_ = false, done_ = false, held_ = false;
};

TEST(CdLayerStart, WithoutADriveFailsAtOnceWithoutWaitingForTheStartMutex) {
    // The simulated system has no drives, so there is nothing for a layer to find.
    SimulatedCdScope scope(std::make_shared<SimulatedDriveSystem>());
    // Were the start mutex waited for, the start would time out (-11) instead.
    MutexHolder holder(kStartMutexName);
    ASSERT_TRUE(holder.held());
    CdLayerUser user;
    EXPECT_FALSE(user.started());
    EXPECT_EQ(lastError(), kNoLayer);
}

TEST(CdLayerStart, WaitsForTheStartMutexWhenThereIsADrive) {
    auto system = std::make_shared<SimulatedDriveSystem>();
    system->add("sim0", 3, {0, 0, 0, 0}, SimulatedDisc().pattern(10));
    SimulatedCdScope scope(system);
    MutexHolder holder(kStartMutexName);
    ASSERT_TRUE(holder.held());
    CdLayerUser user;  // 15 s
    EXPECT_FALSE(user.started());
    // With a drive present, the start does wait for the mutex, and holding it makes the start fail
    // with kMutexTimeout.
    EXPECT_EQ(lastError(), kMutexTimeout);
}

TEST(CdLayerStart, OpensEveryDriveIntoASlotAndListsIt) {
    auto system = std::make_shared<SimulatedDriveSystem>();
    system->add("sim0", 3, {0, 0, 0, 0}, SimulatedDisc().pattern(10));
    system->add("sim1", -1, {1, 0, 2, 1}, SimulatedDisc().pattern(10));
    SimulatedCdScope scope(system);
    CdLayerUser user;
    ASSERT_TRUE(user.started());
    EXPECT_EQ(CdLayer::process().layerKind(), LayerKind::Own);
    const DriveList drives = CdLayer::process().driveList();
    ASSERT_EQ(drives.size(), 2u);
    // Slot numbers start at 1, and drives take slots in the order they were added.
    EXPECT_EQ(drives[0].slot, 1);
    EXPECT_EQ(drives[0].letterIndex, 3);
    EXPECT_EQ(drives[0].description, "TESTLAB, SIMULATED DRIVE v1.00 (0:0:0)");
    EXPECT_EQ(drives[1].slot, 2);
    // A drive added with letter -1 keeps -1 as its letterIndex. Its four-value address {1,0,2,1}
    // is listed as DeviceAddress {1,2,1} and printed as (1:2:1).
    EXPECT_EQ(drives[1].letterIndex, -1);
    EXPECT_EQ(drives[1].address, (DeviceAddress{1, 2, 1}));
    EXPECT_EQ(drives[1].description, "TESTLAB, SIMULATED DRIVE v1.00 (1:2:1)");
    // A freshly opened slot has kind 0.
    EXPECT_EQ(CdLayer::process().slotKind(1), 0);
}

TEST(CdLayerStart, JoinsATableThatExistsAndSearchesFromItsStartIndex) {
    auto system = std::make_shared<SimulatedDriveSystem>();
    system->add("sim0", 3, {0, 0, 0, 0}, SimulatedDisc().pattern(10));
    system->add("sim1", 4, {1, 0, 0, 0}, SimulatedDisc().pattern(10));
    SimulatedCdScope scope(system);
    // Another user of the table: slot 6 is taken, slot 3 holds the second drive
    // with its read method found, and the next search starts at slot 6.
    auto memory = platform::openSharedMemory(kTableName, sizeof(SharedDeviceTable));
    ASSERT_TRUE(memory);
    // The table array is indexed from 0 while slot numbers start at 1, so slots[5] is slot 6,
    // slots[2] is slot 3, and nextSearchStart 5 points the search at slot 6.
    auto& table = *reinterpret_cast<SharedDeviceTable*>(memory->data());
    initialiseTable(table);
    table.slots[5].inUse = 1;
    table.slots[5].adapter = 7;
    table.slots[2].inUse = 1;
    table.slots[2].adapter = 1;
    table.slots[2].kind = 6;
    table.nextSearchStart = 5;
    {
        CdLayerUser user;
        ASSERT_TRUE(user.started());
        const DriveList drives = CdLayer::process().driveList();
        ASSERT_EQ(drives.size(), 2u);
        // sim0 finds slot 6 (index 5) taken, so it goes to slot 7 (index 6).
        EXPECT_EQ(drives[0].slot, 7);
        // sim1 has adapter 1, matching the entry already in slots[2], so it reuses slot 3 and
        // keeps that slot's kind 6.
        EXPECT_EQ(drives[1].slot, 3);
        EXPECT_EQ(CdLayer::process().slotKind(3), 6);
    }
    // After the user stops, the test's own mapping still holds the table. The search start has
    // moved past index 6, the slot just used, and slot 7 stays marked in use.
    EXPECT_EQ(table.nextSearchStart, 7u);
    EXPECT_EQ(table.slots[6].inUse, 1u);
    EXPECT_EQ(table.slots[5].adapter, 7);
    EXPECT_EQ(table.slots[2].kind, 6u);
}

TEST(CdLayerStart, TableIsGoneWhenTheLastUserStops) {
    auto system = std::make_shared<SimulatedDriveSystem>();
    system->add("sim0", 3, {0, 0, 0, 0}, SimulatedDisc().pattern(10));
    SimulatedCdScope scope(system);
    {
        CdLayerUser user;
        ASSERT_TRUE(user.started());
        ASSERT_EQ(CdLayer::process().setSlotKind(1, 2), 0);
    }
    auto memory = platform::openSharedMemory(kTableName, sizeof(SharedDeviceTable));
    ASSERT_TRUE(memory);
    // created() being true means opening the table made a new one, so the old table ended with its
    // last user.
    EXPECT_TRUE(memory->created());
}

TEST(CdLayerStart, UsersShareOneStart) {
    auto system = std::make_shared<SimulatedDriveSystem>();
    auto drive = system->add("sim0", 3, {0, 0, 0, 0}, SimulatedDisc().pattern(10));
    SimulatedCdScope scope(system);
    CdLayerUser first;
    CdLayerUser second;
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(second.started());
    // Two users alive at once share one start, so the drive is opened once and listed once.
    EXPECT_EQ(drive->opens(), 1);
    EXPECT_EQ(CdLayer::process().driveList().size(), 1u);
}

TEST(CdLayerStart, TheDriveScanRunsOncePerProcess) {
    auto system = std::make_shared<SimulatedDriveSystem>();
    auto drive = system->add("sim0", 3, {0, 0, 0, 0}, SimulatedDisc().pattern(10));
    SimulatedCdScope scope(system);
    { CdLayerUser user; }
    { CdLayerUser user; }
    EXPECT_EQ(drive->opens(), 1);
    const auto seen = drive->commands();
    // Opcode 0x12 is the SCSI INQUIRY command. A single INQUIRY across two successive users shows
    // the drive scan was not repeated.
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const auto& c) { return c.cdb[0] == 0x12; }), 1);
}

class DeviceSlotsTest : public ::testing::Test {
protected:
    // The scope is installed before the layer and slots are built, so all of them see the
    // simulated drive. DeviceSlots is used here directly on an NqAspi layer, without a
    // CdLayerUser.
    void SetUp() override {
        system = std::make_shared<SimulatedDriveSystem>();
        system->add("sim0", 3, {0, 0, 0, 0}, SimulatedDisc().pattern(10));
        scope = std::make_unique<SimulatedCdScope>(system);
        layer = std::make_unique<NqAspi>(system, scanPassThroughDrives(*system));
        slots = DeviceSlots::open();
        ASSERT_TRUE(slots);
    }
    std::shared_ptr<SimulatedDriveSystem> system;
    std::unique_ptr<SimulatedCdScope> scope;
    std::unique_ptr<NqAspi> layer;
    std::unique_ptr<DeviceSlots> slots;
};

TEST_F(DeviceSlotsTest, AnAddressOpensIntoOneSlotOnly) {
    int existing = 0;
    // The first open of {0,0,0} gets slot 1. Opening the same address again returns kAlreadyOpen,
    // reports slot 1 through `existing`, and sets lastError.
    EXPECT_EQ(slots->openDevice(*layer, {0, 0, 0}, existing), 1);
    EXPECT_EQ(slots->openDevice(*layer, {0, 0, 0}, existing), kAlreadyOpen);
    EXPECT_EQ(existing, 1);
    EXPECT_EQ(lastError(), kAlreadyOpen);
}

TEST_F(DeviceSlotsTest, OnlyCdRomDevicesOpen) {
    int existing = 0;
    // No simulated drive sits at target 1, and opening that address gives kNotCdRom.
    EXPECT_EQ(slots->openDevice(*layer, {0, 1, 0}, existing), kNotCdRom);
}

TEST_F(DeviceSlotsTest, SeventeenthDeviceFindsNoSlot) {
    // Every slot is filled with an address on adapters 9 or 8, so none matches {0,0,0} and none is
    // free.
    for (int i = 1; i < kSlotCount; ++i) {
        slots->table().slots[i].inUse = 1;
        slots->table().slots[i].adapter = 9;
        slots->table().slots[i].target = static_cast<uint8_t>(i);
    }
    slots->table().slots[0].inUse = 1;
    slots->table().slots[0].adapter = 8;
    int existing = 0;
    EXPECT_EQ(slots->openDevice(*layer, {0, 0, 0}, existing), kNoFreeSlot);
}

TEST_F(DeviceSlotsTest, ClosingFreesTheSlot) {
    int existing = 0;
    ASSERT_EQ(slots->openDevice(*layer, {0, 0, 0}, existing), 1);
    // Closing returns 0. The slot then reads as not in use, and looking it up sets lastError to
    // kBadSlot.
    EXPECT_EQ(slots->closeDevice(*layer, 1), 0);
    EXPECT_EQ(slots->inUse(1), nullptr);
    EXPECT_EQ(lastError(), kBadSlot);
    EXPECT_EQ(slots->closeDevice(*layer, 1), kBadSlot);
    // Slot 0 is below the 1-based numbering and 17 is beyond it, so both are rejected like a slot
    // that is already closed.
    EXPECT_EQ(slots->closeDevice(*layer, 0), kBadSlot);
    EXPECT_EQ(slots->closeDevice(*layer, 17), kBadSlot);
}

TEST_F(DeviceSlotsTest, ARequestWaitsForItsSlotMutex) {
    int existing = 0;
    ASSERT_EQ(slots->openDevice(*layer, {0, 0, 0}, existing), 1);
    // Slot 1 is guarded by slotMutexName(0), so slot numbers and mutex names differ by one.
    MutexHolder holder(slotMutexName(0));
    ASSERT_TRUE(holder.held());
    uint8_t toc[kTocBytes];
    EXPECT_EQ(slots->command(*layer, 1, 0x48, readTocCommand(false), toc, kTocBytes), kMutexTimeout);  // 10 s
    EXPECT_EQ(lastError(), kMutexTimeout);
}

}  // namespace
