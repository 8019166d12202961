// The request interface every drive access goes through: either the system's ASPI
// library or the engine's own layer answering the same request blocks.
#pragma once

#include <cstdint>

#include "audio/cd/DeviceAddress.h"

namespace kalderin::cd {

class AspiLayer {
public:
    virtual ~AspiLayer() = default;
    // Status in the second byte (1: done, 0xE8: no adapters), adapter count in the first.
    virtual uint32_t supportInfo() = 0;
    // Hands over one request block; returns its status (0 while it is still pending).
    virtual uint32_t send(void* request) = 0;
    // The drive letter of a device, 0 for A; -1 when the layer does not know it.
    virtual int driveLetterOf(const DeviceAddress&) const { return -1; }
};

}  // namespace kalderin::cd
