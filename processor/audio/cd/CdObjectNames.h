// Names of the objects the CD layer shares between processes.
#pragma once

#include <cstdio>
#include <string>

namespace kalderin::cd {

// Guards starting and stopping the layer (waited for 15 s).
inline constexpr const char* kStartMutexName = "VELCA_{591C2C6B-9025-40f4-BC0A-2A6B68C5EFAF}";
// The shared device table.
inline constexpr const char* kTableName = "VELCA_{EA57AAB0-5C66-4913-A85A-0C12E8E61677}";
// Created along with the slot mutexes.
inline constexpr const char* kSlotSetMutexName = "VELCA_{B8B15AF0-74F5-4b46-8F80-6F66DA249583}";
// Guards opening a device into a slot (waited for 10 s).
inline constexpr const char* kOpenMutexName = "VELCA_{9A4898D3-58A4-498a-80FD-07A74D48A1EE}";

inline constexpr unsigned kStartWaitMs = 15000;
inline constexpr unsigned kOpenWaitMs = 10000;
inline constexpr unsigned kSlotWaitMs = 10000;

// One mutex per device slot, 00..15, serialising every request on that device.
inline std::string slotMutexName(int slot) {
    char name[64];
    std::snprintf(name, sizeof name, "VELCA_{292F6604-644F-43a8-8B7E-3AD5FFFF1D36}%02d", slot);
    return name;
}

}  // namespace kalderin::cd
