// The CD devices this process uses, one entry per device opened into a slot, in
// the order the device scan found them.
#pragma once

#include <string>
#include <vector>

#include "audio/cd/DeviceAddress.h"

namespace kalderin::cd {

struct DriveListEntry {
    int slot = 0;          // 1..16
    int letterIndex = -1;  // 0 for A; -1 when the layer does not know it
    DeviceAddress address;
    std::string description;
};

using DriveList = std::vector<DriveListEntry>;

}  // namespace kalderin::cd
