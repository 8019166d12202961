// The device scan at start: every CD-ROM device of every adapter is opened into a
// slot (or found in the slot another process opened it into) and listed.
#pragma once

#include "audio/cd/AspiLayer.h"
#include "audio/cd/DeviceSlots.h"
#include "audio/cd/DriveList.h"

namespace kalderin::cd {

// The drive list; empty with the last error -16 (no adapters) or -17 (no CD-ROM device).
DriveList scanDevices(AspiLayer& layer, DeviceSlots& slots);

}  // namespace kalderin::cd
