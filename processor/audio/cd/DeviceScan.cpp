/*
 * Walks every adapter, target and LUN the request layer reports. For each CD-ROM it reads the
 * INQUIRY data, opens the device into a shared slot, or takes the slot it already has, and adds an
 * entry. Each entry holds the slot, the drive letter and the description.
 */
#include "audio/cd/DeviceScan.h"

#include <array>

#include "audio/cd/CdErrors.h"
#include "audio/cd/DeviceDescription.h"
#include "audio/cd/Requests.h"

namespace kalderin::cd {

namespace {

constexpr uint8_t kScanInquiryLength = 100;
constexpr int kDefaultTargets = 8;
constexpr int kLunsPerTarget = 8;

}  // namespace

DriveList scanDevices(AspiLayer& layer, DeviceSlots& slots) {
    DriveList drives;
    const uint32_t info = layer.supportInfo();
    // The low byte of supportInfo is the adapter count; the second byte must be the completion
    // status.
    const int adapters = static_cast<int>(info & 0xFF);
    if (((info >> 8) & 0xFF) != aspi::kComplete || adapters == 0) {
        setLastError(kNoAdapters);
        return drives;
    }
    for (int adapter = 0; adapter < adapters; ++adapter) {
        const auto inquiry = inquireAdapter(layer, static_cast<uint8_t>(adapter));
        if (!inquiry) continue;
        // Byte 3 of the adapter's unique parameters gives its target count; when it is 0, 8
        // targets are tried.
        const int targets = inquiry->adapterUnique[3] ? inquiry->adapterUnique[3] : kDefaultTargets;
        for (int target = 0; target < targets; ++target) {
            for (int lun = 0; lun < kLunsPerTarget; ++lun) {
                const DeviceAddress address{static_cast<uint8_t>(adapter), static_cast<uint8_t>(target),
                                            static_cast<uint8_t>(lun)};
                const auto type = deviceTypeAt(layer, address);
                if (!type || *type != aspi::kCdRomDeviceType) continue;
                std::array<uint8_t, kScanInquiryLength> data{};
                // If this request fails, the zero-filled data gives a description with empty
                // vendor, product and revision.
                executeCommand(layer, address, kReadFlags, inquiryCommand(kScanInquiryLength), data.data(),
                               kScanInquiryLength);
                int existing = 0;
                int slot = slots.openDevice(layer, address, existing);
                // A device another process (or an earlier start) opened is used in its slot.
                if (slot == kAlreadyOpen) slot = existing;
                // Any other failure (not a CD-ROM, a timeout, no free slot) skips the device and
                // leaves that code as the last error. It is replaced only when no drive is found
                // at all.
                if (slot <= 0) continue;
                drives.push_back({slot, layer.driveLetterOf(address), address,
                                  deviceDescription(data.data(), data.size(), address)});
            }
        }
    }
    if (drives.empty()) setLastError(kNoCdRomDevice);
    return drives;
}

}  // namespace kalderin::cd
