// Where a device sits for the request layer: host adapter, target and LUN.
#pragma once

#include <cstdint>

namespace kalderin::cd {

struct DeviceAddress {
    uint8_t adapter = 0;
    uint8_t target = 0;
    uint8_t lun = 0;
    bool operator==(const DeviceAddress&) const = default;
};

}  // namespace kalderin::cd
