/*
 * Builds the pass-through device list by opening each listed drive, sending it a 36-byte INQUIRY
 * whose answer lands in the device's own inquiry array, and keeping only drives that complete it
 * and report an address; adapterCountFor sizes the adapter range from those addresses.
 */
#include "audio/cd/PassThroughDevice.h"

#include <algorithm>

namespace kalderin::cd {

std::vector<PassThroughDevice> scanPassThroughDrives(platform::cd::DriveSystem& system) {
    std::vector<PassThroughDevice> devices;
    for (const platform::cd::DriveName& name : system.listDrives()) {
        PassThroughDevice device;
        device.name = name;
        device.drive = system.openDrive(name);
        if (!device.drive) continue;
        const Cdb inquiry = inquiryCommand(kInquiryBytes);
        platform::cd::ScsiCommand command;
        command.cdb = inquiry.bytes.data();
        command.cdbLength = inquiry.length;
        command.direction = platform::cd::DataDirection::In;
        command.buffer = device.inquiry.data();
        command.length = kInquiryBytes;
        // A drive that opens but fails INQUIRY or has no address is skipped, and its open handle
        // is released with the local device at the end of the iteration.
        if (device.drive->passThrough(command).status != platform::cd::PassThroughStatus::Done) continue;
        auto address = device.drive->address();
        if (!address) continue;
        device.address = *address;
        devices.push_back(std::move(device));
    }
    return devices;
}

uint8_t adapterCountFor(const std::vector<PassThroughDevice>& devices) {
    int highest = 0;
    for (const PassThroughDevice& d : devices) highest = std::max<int>(highest, d.address.port);
    // Example: ports 0 and 2 give 3, an empty list gives 1, and the result is capped at 255.
    return static_cast<uint8_t>(std::min(highest + 1, 255));
}

}  // namespace kalderin::cd
