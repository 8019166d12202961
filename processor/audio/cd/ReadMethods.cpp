/*
 * Turns a slot's read-method kind into drive commands. prepare sends a kind's mode selections or
 * pause only when the slot's preparedKind differs, and records the new kind in the shared slot.
 * readCommandFor picks the read command, and readSectors either uses the slot's known kind or
 * tries each kind in kDetectionOrder until one read succeeds. It then stores the successful kind
 * as both kind and readMethod.
 */
#include "audio/cd/ReadMethods.h"

#include <algorithm>
#include <vector>

#include "audio/cd/CdErrors.h"
#include "audio/cd/Requests.h"
#include "audio/cd/ScsiCommands.h"

namespace kalderin::cd {

namespace {

// Byte-9 transfer flags of READ CD for kinds 1 and 2.
constexpr uint8_t kUserDataOnly = 0x10;
constexpr uint8_t kWholeSector = 0xF0;

// The list size serves both as the command's one-byte parameter length and as the outgoing
// transfer length.
int modeSelect(DeviceSlots& slots, AspiLayer& layer, int slot, uint8_t byte1, std::vector<uint8_t> parameters) {
    return slots.command(layer, slot, kSendFlags, modeSelectCommand(byte1, static_cast<uint8_t>(parameters.size())),
                         parameters.data(), static_cast<uint32_t>(parameters.size()));
}

// Kinds 3, 4 and 8 switch the drive to 2352-byte blocks; a refusal fails the read.
int selectAudioBlocks(DeviceSlots& slots, AspiLayer& layer, int slot, int kind) {
    // Kind 8 sends two 20-byte lists, each the block descriptor list plus one page; the error
    // recovery page is sent only when the vendor page was accepted.
    if (kind == 8) {
        int rc = modeSelect(slots, layer, slot, kPageFormat,
                            blockDescriptorListWithPage(0, kSectorBytes, kVendorModePage));
        if (rc != 0) return rc;
        return modeSelect(slots, layer, slot, kPageFormat,
                          blockDescriptorListWithPage(0, kSectorBytes, kErrorRecoveryPage));
    }
    return modeSelect(slots, layer, slot, 0, blockDescriptorList(0, kSectorBytes));
}

// Kinds 5, 6 and 7 pause play first (kind 7 also sends an empty mode header); their
// outcome does not matter. The drive is put back to data blocks when it is closed.
void prepareVendorRead(DeviceSlots& slots, AspiLayer& layer, int slot, int kind) {
    slots.command(layer, slot, kSendFlags, pauseCommand(), nullptr, 0);
    if (kind == 7) modeSelect(slots, layer, slot, kPageFormat, std::vector<uint8_t>(8, 0));
}

int prepare(DeviceSlots& slots, AspiLayer& layer, int slot, int kind) {
    DeviceSlot* s = slots.inUse(slot);
    if (!s) return kBadSlot;
    // Repeated reads with the same kind send no preparing commands; a change of kind, as during
    // detection, sends them again.
    if (s->preparedKind == static_cast<uint32_t>(kind)) return 0;
    switch (kind) {
        case 3:
        case 4:
        case 8: {
            const int rc = selectAudioBlocks(slots, layer, slot, kind);
            if (rc != 0) return rc;
            break;
        }
        case 5:
        case 6:
        case 7:
            prepareVendorRead(slots, layer, slot, kind);
            // The slot is looked up again after the commands; if it is no longer in use the read
            // fails with kBadSlot.
            if ((s = slots.inUse(slot)) == nullptr) return kBadSlot;
            s->releaseHook = static_cast<uint32_t>(ReleaseHook::RestoreDataBlocks);
            break;
        // Kinds 1 and 2 need no preparing commands but still have preparedKind recorded.
        default:
            break;
    }
    if ((s = slots.inUse(slot)) == nullptr) return kBadSlot;
    s->preparedKind = static_cast<uint32_t>(kind);
    return 0;
}

// Kinds 3, 4 and 8 reach the default READ (10), which depends on the 2352-byte blocks prepare
// selected.
Cdb readCommandFor(int kind, uint8_t lun, uint32_t start, uint8_t count) {
    switch (kind) {
        case 1: return readCdCommand(start, count, kUserDataOnly);
        case 2: return readCdCommand(start, count, kWholeSector);
        case 5: return vendorReadD8Command(start, count);
        case 6:
        case 7: return vendorReadD4Command(start, count);
        default: return read10Command(lun, start, count);
    }
}

}  // namespace

int readWithKind(DeviceSlots& slots, AspiLayer& layer, int slot, int kind, uint32_t start, uint8_t count,
                 uint8_t* buffer) {
    // Kind 0 is rejected here; detecting it is readSectors' job.
    if (kind < 1 || kind > 8) return setLastError(kMalformedRequest);
    const int rc = prepare(slots, layer, slot, kind);
    if (rc != 0) return rc;
    const DeviceSlot* s = slots.inUse(slot);
    if (!s) return kBadSlot;
    // The transfer length is computed in 32 bits: 255 sectors give 599760 bytes.
    return slots.command(layer, slot, kReadFlags, readCommandFor(kind, s->lun, start, count), buffer,
                         uint32_t{count} * kSectorBytes);
}

int readSectors(DeviceSlots& slots, AspiLayer& layer, int slot, uint32_t start, uint32_t count, uint8_t* buffer,
                size_t bufferBytes) {
    DeviceSlot* s = slots.inUse(slot);
    if (!s) return kBadSlot;
    // Counts travel in one command byte.
    if (count == 0 || count > 255) return setLastError(kMalformedRequest);
    // Example: 10 sectors need at least 23520 bytes.
    if (bufferBytes < size_t{count} * kSectorBytes) return setLastError(kBufferTooSmall);
    const int kind = static_cast<int>(s->kind);
    if (kind != 0) return readWithKind(slots, layer, slot, kind, start, static_cast<uint8_t>(count), buffer);

    int rc = kRequestFailed;
    // At most 7 kinds × 3 tries = 21 reads; rc keeps the latest failure, so after full detection
    // the caller gets the error of kind 7's last try.
    for (int candidate : kDetectionOrder) {
        for (int attempt = 0; attempt < kDetectionTries; ++attempt) {
            rc = readWithKind(slots, layer, slot, candidate, start, static_cast<uint8_t>(count), buffer);
            if (rc == 0) {
                if ((s = slots.inUse(slot)) == nullptr) return kBadSlot;
                s->kind = static_cast<uint32_t>(candidate);
                s->readMethod = static_cast<uint32_t>(candidate);
                return 0;
            }
            // A missing slot or a mutex timeout ends detection at once instead of trying further
            // kinds.
            if (rc == kBadSlot || rc == kMutexTimeout) return rc;
        }
    }
    return rc;
}

}  // namespace kalderin::cd
