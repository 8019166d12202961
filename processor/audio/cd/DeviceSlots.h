// This process's hold on the shared device table: the table itself, the slot
// mutexes and the open mutex, with opening and closing devices into slots.
#pragma once

#include <array>
#include <memory>

#include "audio/cd/AspiLayer.h"
#include "audio/cd/DeviceAddress.h"
#include "audio/cd/ScsiCommands.h"
#include "audio/cd/SharedDeviceTable.h"
#include "platform/NamedObjects.h"

namespace kalderin::cd {

class DeviceSlots {
public:
    // Creates or joins the table and opens the named mutexes. The caller holds the
    // start mutex. Null with the last error set when something cannot be had.
    static std::unique_ptr<DeviceSlots> open();

    // Opens the device at that address into a free slot with kind 0 and setting 0;
    // returns the slot number 1..16, or -12 with `existing` set when the address is
    // already in a slot, or another negative error.
    int openDevice(AspiLayer& layer, const DeviceAddress& address, int& existing);
    // Runs the slot's release hook and frees the slot; 0 or a negative error.
    int closeDevice(AspiLayer& layer, int slot);

    // The slot of that number when it is in use; null (last error -7) otherwise.
    DeviceSlot* inUse(int slot);
    // Sends one command to the slot's device holding the slot's mutex; 0 or a negative error.
    int command(AspiLayer& layer, int slot, uint8_t flags, const Cdb& cdb, uint8_t* buffer, uint32_t length);

    SharedDeviceTable& table() { return *table_; }

private:
    std::unique_ptr<platform::SharedMemory> memory_;
    SharedDeviceTable* table_ = nullptr;
    std::array<std::unique_ptr<platform::NamedMutex>, kSlotCount> slotMutexes_;
    std::unique_ptr<platform::NamedMutex> slotSetMutex_;
    std::unique_ptr<platform::NamedMutex> openMutex_;
};

}  // namespace kalderin::cd
