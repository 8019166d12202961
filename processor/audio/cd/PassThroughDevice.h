// A CD drive the engine opened itself for SCSI pass-through, as the own request
// layer knows it: the open drive, its address and the INQUIRY data it answered.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "audio/cd/ScsiCommands.h"
#include "platform/CdDrives.h"

namespace kalderin::cd {

struct PassThroughDevice {
    platform::cd::DriveName name;
    std::unique_ptr<platform::cd::OpenDrive> drive;
    platform::cd::ScsiAddress address;
    std::array<uint8_t, kInquiryBytes> inquiry{};
};

// Opens every CD drive the system lists and keeps those that answer INQUIRY and
// tell their address (the drive scan of the pass-through path).
std::vector<PassThroughDevice> scanPassThroughDrives(platform::cd::DriveSystem& system);

// Number of adapters the own layer reports for these drives: one past the highest
// port number, port 0 always counted, so that every drive's port is an adapter.
uint8_t adapterCountFor(const std::vector<PassThroughDevice>& devices);

}  // namespace kalderin::cd
