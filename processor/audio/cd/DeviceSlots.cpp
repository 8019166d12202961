/*
 * Wraps the shared device table and its named mutexes for one process. open maps or creates the
 * table and sets it up when fresh. It then opens one mutex per slot, plus the slot-set and open
 * mutexes. openDevice and closeDevice claim and free slots under the open mutex, while command
 * sends a request holding only that slot's mutex. Callers use slot numbers 1..kSlotCount, which
 * index table.slots one lower.
 */
#include "audio/cd/DeviceSlots.h"

#include "audio/cd/CdErrors.h"
#include "audio/cd/CdObjectNames.h"
#include "audio/cd/Requests.h"
#include "audio/cd/ScsiCommands.h"

namespace kalderin::cd {

namespace {

// Holds a named mutex for a scope once acquired.
class MutexHold {
public:
    // The constructor waits once. If the wait fails, nothing is released later, so callers must
    // check held() before touching guarded state.
    explicit MutexHold(platform::NamedMutex& mutex, uint32_t waitMs)
        : mutex_(mutex), held_(mutex.wait(waitMs) == platform::NamedMutex::Wait::Acquired) {}
    ~MutexHold() {
        if (held_) mutex_.release();
    }
    MutexHold(const MutexHold&) = delete;
    MutexHold& operator=(const MutexHold&) = delete;
    bool held() const { return held_; }

private:
    platform::NamedMutex& mutex_;
    bool held_;
};

// Slot numbers start at 1; 0 and negative numbers are invalid.
bool validNumber(int slot) { return slot >= 1 && slot <= kSlotCount; }

}  // namespace

std::unique_ptr<DeviceSlots> DeviceSlots::open() {
    auto slots = std::unique_ptr<DeviceSlots>(new DeviceSlots());
    slots->memory_ = platform::openSharedMemory(kTableName, sizeof(SharedDeviceTable));
    if (!slots->memory_) {
        setLastError(kSharedObjectsFailed);
        return nullptr;
    }
    slots->table_ = reinterpret_cast<SharedDeviceTable*>(slots->memory_->data());
    SharedDeviceTable& table = *slots->table_;
    // The first process sets the table up; one that ended before doing so left it blank.
    const bool fresh = slots->memory_->created() || tableIsBlank(table);
    if (fresh) initialiseTable(table);
    if (!tableMatchesLayout(table)) {
        setLastError(kSharedObjectsFailed);
        return nullptr;
    }
    for (int i = 0; i < kSlotCount; ++i) {
        slots->slotMutexes_[i] = platform::openNamedMutex(slotMutexName(i));
        if (!slots->slotMutexes_[i]) {
            setLastError(kSharedObjectsFailed);
            return nullptr;
        }
        // Only the process that initialises the table writes the mutex handle values into it.
        if (fresh) table.mutexHandles[i] = slots->slotMutexes_[i]->handleValue();
    }
    slots->slotSetMutex_ = platform::openNamedMutex(kSlotSetMutexName);
    slots->openMutex_ = platform::openNamedMutex(kOpenMutexName);
    if (!slots->slotSetMutex_ || !slots->openMutex_) {
        setLastError(kSharedObjectsFailed);
        return nullptr;
    }
    return slots;
}

int DeviceSlots::openDevice(AspiLayer& layer, const DeviceAddress& address, int& existing) {
    existing = 0;
    const auto type = deviceTypeAt(layer, address);
    // The type check comes before the open mutex, so an address without a CD-ROM fails without
    // waiting.
    if (!type || *type != aspi::kCdRomDeviceType) return setLastError(kNotCdRom);
    MutexHold hold(*openMutex_, kOpenWaitMs);
    if (!hold.held()) return setLastError(kMutexTimeout);
    SharedDeviceTable& table = *table_;
    // The lookup and the claim both happen under the open mutex. Processes therefore claim an
    // address or a free slot one at a time.
    const int present = findSlotOf(table, address.adapter, address.target, address.lun);
    if (present >= 0) {
        // findSlotOf gives a 0-based index, and existing is the 1-based number: index 3 gives slot
        // 4.
        existing = present + 1;
        return setLastError(kAlreadyOpen);
    }
    const int index = findFreeSlot(table);
    if (index < 0) return setLastError(kNoFreeSlot);
    DeviceSlot& slot = table.slots[index];
    // Every field is cleared first, including any release hook, before the address and in-use flag
    // are written.
    slot = DeviceSlot{};
    slot.adapter = address.adapter;
    slot.target = address.target;
    slot.lun = address.lun;
    slot.kind = 0;
    slot.readMethod = 0;
    slot.setting = 0;
    slot.inUse = 1;
    // The index after this one is stored, wrapping after the last: claiming index 15 stores 0.
    table.nextSearchStart = static_cast<uint32_t>((index + 1) % kSlotCount);
    return index + 1;
}

int DeviceSlots::closeDevice(AspiLayer& layer, int slot) {
    DeviceSlot* s = inUse(slot);
    if (!s) return kBadSlot;
    // The hook's mode select goes out through command, holding only the slot mutex, before the
    // open mutex is taken. Its result does not stop the close.
    if (s->releaseHook == static_cast<uint32_t>(ReleaseHook::RestoreDataBlocks)) {
        // Leave the drive reading 2048-byte data blocks again.
        std::vector<uint8_t> list = blockDescriptorList(0x53, 2048);
        command(layer, slot, kSendFlags, modeSelectCommand(0, static_cast<uint8_t>(list.size())), list.data(),
                static_cast<uint32_t>(list.size()));
    }
    MutexHold hold(*openMutex_, kOpenWaitMs);
    if (!hold.held()) return setLastError(kMutexTimeout);
    *s = DeviceSlot{};
    return 0;
}

DeviceSlot* DeviceSlots::inUse(int slot) {
    // inUse records kBadSlot as the last error, so callers can return kBadSlot without setting it
    // again.
    if (!validNumber(slot) || !table_->slots[slot - 1].inUse) {
        setLastError(kBadSlot);
        return nullptr;
    }
    return &table_->slots[slot - 1];
}

int DeviceSlots::command(AspiLayer& layer, int slot, uint8_t flags, const Cdb& cdb, uint8_t* buffer,
                         uint32_t length) {
    DeviceSlot* s = inUse(slot);
    if (!s) return kBadSlot;
    MutexHold hold(*slotMutexes_[slot - 1], kSlotWaitMs);
    if (!hold.held()) return setLastError(kMutexTimeout);
    const DeviceAddress address{s->adapter, s->target, s->lun};
    // The address is read from the shared table at each call. Any failure of executeCommand is
    // returned as kRequestFailed.
    return executeCommand(layer, address, flags, cdb, buffer, length) ? 0 : kRequestFailed;
}

}  // namespace kalderin::cd
