// The CD layer of this process: started by its first user (shared table created or
// joined, request layer chosen, devices opened, drive list built) and stopped when
// the last user goes. Every drive access of the engine goes through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "audio/cd/AspiLayer.h"
#include "audio/cd/DeviceSlots.h"
#include "audio/cd/DriveList.h"
#include "audio/cd/LayerChoice.h"
#include "audio/cd/NqAspi.h"

namespace kalderin::cd {

class CdLayer {
public:
    static CdLayer& process();

    // One more user; the first starts the layer. False, with the last error set and
    // nothing held, when it cannot start.
    bool addUser();
    // One user fewer; the last stops the layer.
    void removeUser();

    LayerKind layerKind() const;
    DriveList driveList() const;

    // The table of contents of the slot's disc into 804 bytes, in MSF addresses when
    // the slot's setting asks for them (`msf` tells); 0 or a negative error.
    int readToc(int slot, uint8_t* buffer, bool& msf);
    // Audio sectors by the slot's read method; 0 or a negative error.
    int readSectors(int slot, uint32_t start, uint32_t count, uint8_t* buffer, size_t bufferBytes);
    // Runs the slot's release hook and frees it; 0 or a negative error.
    int closeDevice(int slot);

    // The slot's read-method kind, or a negative error.
    int slotKind(int slot);
    int setSlotKind(int slot, int kind);
    // The slot's setting word; non-zero asks for the table of contents in MSF addresses.
    int setSlotSetting(int slot, uint32_t setting);

    // Drops the drives this process's pass-through scan opened, so the next start
    // scans again (the scan otherwise runs once per process). Only while stopped.
    void forgetPassThroughDrives();

private:
    bool start();
    void stop();
    bool ownLayerHasDrives();

    mutable std::mutex mutex_;
    int users_ = 0;
    bool scanned_ = false;
    std::shared_ptr<NqAspi> ownLayer_;
    std::unique_ptr<platform::NamedMutex> startMutex_;
    std::unique_ptr<DeviceSlots> slots_;
    std::unique_ptr<AspiLayer> systemLayer_;
    AspiLayer* layer_ = nullptr;
    LayerKind kind_ = LayerKind::None;
    DriveList drives_;
};

// One user of the process's CD layer for as long as it lives.
class CdLayerUser {
public:
    CdLayerUser() : started_(CdLayer::process().addUser()) {}
    ~CdLayerUser() {
        if (started_) CdLayer::process().removeUser();
    }
    CdLayerUser(const CdLayerUser&) = delete;
    CdLayerUser& operator=(const CdLayerUser&) = delete;
    bool started() const { return started_; }

private:
    bool started_;
};

}  // namespace kalderin::cd
