/*
 * Runs the single CD layer of the process as a counted service. The first addUser starts it: it
 * picks a request layer, then under the named start mutex joins the shared device table and scans
 * devices into slots. The last removeUser stops it. mutex_ guards the user count, start, stop, the
 * kind and the drive list. The slot calls do not take it and act on the shared table through
 * DeviceSlots. The pass-through scan result stays in ownLayer_ across starts until
 * forgetPassThroughDrives drops it while no user is left.
 */
#include "audio/cd/CdLayer.h"

#include "audio/cd/CdErrors.h"
#include "audio/cd/CdObjectNames.h"
#include "audio/cd/DeviceScan.h"
#include "audio/cd/ReadMethods.h"
#include "audio/cd/Requests.h"
#include "audio/cd/SystemAspiLayer.h"

namespace kalderin::cd {

// A function-local static is built on the first call and is then shared by every caller in the
// process.
CdLayer& CdLayer::process() {
    static CdLayer layer;
    return layer;
}

bool CdLayer::addUser() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (users_ > 0) {
        ++users_;
        return true;
    }
    // start runs while mutex_ is held, so a second caller waits for the first start to finish
    // rather than starting again. On failure users_ stays 0 and the next addUser tries again.
    if (!start()) return false;
    users_ = 1;
    return true;
}

void CdLayer::removeUser() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (users_ == 0) return;
    // The layer stops only when the count reaches zero; a call when the count is already 0 does
    // nothing.
    if (--users_ == 0) stop();
}

// After the first scan, later starts reuse its result, even when it found no drive, until
// forgetPassThroughDrives clears scanned_.
bool CdLayer::ownLayerHasDrives() {
    if (!scanned_) {
        scanned_ = true;
        auto system = platform::cd::driveSystem();
        ownLayer_ = std::make_shared<NqAspi>(system, scanPassThroughDrives(*system));
    }
    return ownLayer_->hasDevices();
}

bool CdLayer::start() {
    clearLastError();
    // The layer is chosen before any shared object is touched: without a drive the
    // start fails at once and never waits for another process.
    auto system = platform::cd::driveSystem();
    LayerChoice choice = chooseLayer(
        system->hasPassThrough(), [this] { return ownLayerHasDrives(); },
        [&system] { return system->loadAspiLibrary(); });
    if (choice.kind == LayerKind::None) {
        setLastError(choice.error);
        return false;
    }

    startMutex_ = platform::openNamedMutex(kStartMutexName);
    if (!startMutex_) {
        setLastError(kSharedObjectsFailed);
        return false;
    }
    // Another process that is starting or stopping holds this mutex. After 15 s the start fails,
    // and this process holds nothing.
    if (startMutex_->wait(kStartWaitMs) != platform::NamedMutex::Wait::Acquired) {
        startMutex_.reset();
        setLastError(kMutexTimeout);
        return false;
    }
    slots_ = DeviceSlots::open();
    if (!slots_) {
        // The error DeviceSlots::open recorded is kept across the release and set again, so it is
        // the one callers see.
        const int error = lastError();
        startMutex_->release();
        startMutex_.reset();
        setLastError(error);
        return false;
    }
    if (choice.kind == LayerKind::Own) {
        layer_ = ownLayer_.get();
    } else {
        systemLayer_ = std::make_unique<SystemAspiLayer>(std::move(choice.library));
        layer_ = systemLayer_.get();
    }
    kind_ = choice.kind;
    // The scan can return an empty list with the last error set; start still succeeds, so users
    // must check driveList.
    drives_ = scanDevices(*layer_, *slots_);
    startMutex_->release();
    return true;
}

void CdLayer::stop() {
    // Devices stay in their slots for other processes; this process lets go of the
    // table, its mutexes and the library.
    const bool held = startMutex_->wait(kStartWaitMs) == platform::NamedMutex::Wait::Acquired;
    drives_.clear();
    slots_.reset();
    layer_ = nullptr;
    systemLayer_.reset();
    kind_ = LayerKind::None;
    if (held) startMutex_->release();
    startMutex_.reset();
}

LayerKind CdLayer::layerKind() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return kind_;
}

DriveList CdLayer::driveList() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return drives_;
}

int CdLayer::readToc(int slot, uint8_t* buffer, bool& msf) {
    if (!slots_) return setLastError(kBadSlot);
    const DeviceSlot* s = slots_->inUse(slot);
    if (!s) return kBadSlot;
    msf = s->setting != 0;
    // kTocBytes bytes are written to the caller's buffer, which must hold that many. The command
    // is sent while that slot's mutex is held.
    return slots_->command(*layer_, slot, kReadFlags, readTocCommand(msf), buffer, kTocBytes);
}

int CdLayer::readSectors(int slot, uint32_t start, uint32_t count, uint8_t* buffer, size_t bufferBytes) {
    if (!slots_) return setLastError(kBadSlot);
    return cd::readSectors(*slots_, *layer_, slot, start, count, buffer, bufferBytes);
}

int CdLayer::closeDevice(int slot) {
    if (!slots_) return setLastError(kBadSlot);
    return slots_->closeDevice(*layer_, slot);
}

int CdLayer::slotKind(int slot) {
    if (!slots_) return setLastError(kBadSlot);
    const DeviceSlot* s = slots_->inUse(slot);
    return s ? static_cast<int>(s->kind) : kBadSlot;
}

int CdLayer::setSlotKind(int slot, int kind) {
    if (!slots_) return setLastError(kBadSlot);
    // kind must lie in 0..8. It is written to the slot's readMethod as well as its kind.
    if (kind < 0 || kind > 8) return setLastError(kMalformedRequest);
    DeviceSlot* s = slots_->inUse(slot);
    if (!s) return kBadSlot;
    s->kind = static_cast<uint32_t>(kind);
    s->readMethod = static_cast<uint32_t>(kind);
    return 0;
}

int CdLayer::setSlotSetting(int slot, uint32_t setting) {
    if (!slots_) return setLastError(kBadSlot);
    DeviceSlot* s = slots_->inUse(slot);
    if (!s) return kBadSlot;
    s->setting = setting;
    return 0;
}

void CdLayer::forgetPassThroughDrives() {
    std::lock_guard<std::mutex> lock(mutex_);
    // While users remain, the scanned drives may be the active layer_, so the call is ignored.
    if (users_ > 0) return;
    ownLayer_.reset();
    scanned_ = false;
}

}  // namespace kalderin::cd
