// The table of open CD devices that every process using the CD layer shares: 16
// device slots with the read method found for each drive, the slot mutexes'
// handles of the process that created it, and where the next free-slot search starts.
#pragma once

#include <cstdint>

namespace kalderin::cd {

inline constexpr int kSlotCount = 16;
inline constexpr uint32_t kTableVersion = 2;

// What runs when a slot's device is closed. Kept as a code, not as a function
// address: the table is read by other processes, where addresses differ.
enum class ReleaseHook : uint32_t { None = 0, RestoreDataBlocks = 1 };

#pragma pack(push, 1)

struct DeviceSlot {
    uint8_t adapter;
    uint8_t target;
    uint8_t lun;
    uint8_t reserved0;
    uint32_t inUse;
    // Read method kind 0..8 (0: not yet detected).
    uint32_t kind;
    // The kind whose preparing commands were last sent to the drive (0: none).
    uint32_t preparedKind;
    uint8_t reserved1[20];
    // Setting word at byte 36, 0 when the device is opened; non-zero asks for the
    // table of contents in minute-second-frame addresses.
    uint32_t setting;
    uint32_t releaseHook;
    // The read method chosen for the kind, by kind number (0: detect).
    uint32_t readMethod;
    uint8_t reserved2[60];
};

struct SharedDeviceTable {
    uint32_t size;
    uint32_t version;
    DeviceSlot slots[kSlotCount];
    uint32_t mutexHandles[kSlotCount];
    uint32_t nextSearchStart;
};

#pragma pack(pop)

static_assert(sizeof(DeviceSlot) == 108);
static_assert(sizeof(SharedDeviceTable) == 1804);

// Zeroes the table and writes its size and version.
void initialiseTable(SharedDeviceTable& table);
// True when the table carries this layout's size and version.
bool tableMatchesLayout(const SharedDeviceTable& table);
// True when the table was never set up (all of size and version zero).
bool tableIsBlank(const SharedDeviceTable& table);

// Index of the slot in use holding that address, or -1.
int findSlotOf(const SharedDeviceTable& table, uint8_t adapter, uint8_t target, uint8_t lun);
// Index of the first free slot, searching cyclically from the table's start index; -1 when all are in use.
int findFreeSlot(const SharedDeviceTable& table);

}  // namespace kalderin::cd
