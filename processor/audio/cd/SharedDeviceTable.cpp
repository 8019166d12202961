/*
 * Sets up and checks the shared table's size and version header and searches its 16 slots. A slot
 * is matched by its in-use flag plus adapter, target and LUN, and free slots are found by a cyclic
 * scan.
 */
#include "audio/cd/SharedDeviceTable.h"

#include <cstring>

namespace kalderin::cd {

void initialiseTable(SharedDeviceTable& table) {
    std::memset(&table, 0, sizeof table);
    table.size = sizeof(SharedDeviceTable);
    table.version = kTableVersion;
}

bool tableMatchesLayout(const SharedDeviceTable& table) {
    return table.size == sizeof(SharedDeviceTable) && table.version == kTableVersion;
}

bool tableIsBlank(const SharedDeviceTable& table) { return table.size == 0 && table.version == 0; }

int findSlotOf(const SharedDeviceTable& table, uint8_t adapter, uint8_t target, uint8_t lun) {
    for (int i = 0; i < kSlotCount; ++i) {
        const DeviceSlot& s = table.slots[i];
        if (s.inUse && s.adapter == adapter && s.target == target && s.lun == lun) return i;
    }
    return -1;
}

int findFreeSlot(const SharedDeviceTable& table) {
    // The stored start is taken modulo 16: a value of 18 scans slots 2 to 15, then 0 and 1.
    const int start = static_cast<int>(table.nextSearchStart % kSlotCount);
    for (int k = 0; k < kSlotCount; ++k) {
        const int i = (start + k) % kSlotCount;
        if (!table.slots[i].inUse) return i;
    }
    return -1;
}

}  // namespace kalderin::cd
