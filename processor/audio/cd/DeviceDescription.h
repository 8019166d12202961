// The text that names a CD device: vendor, product and revision from its INQUIRY
// data, then its address, at most 64 characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "audio/cd/DeviceAddress.h"

namespace kalderin::cd {

inline constexpr size_t kDescriptionLimit = 64;

// "%s, %s v%s (%d:%d:%d)" of vendor, product, revision, adapter, target and LUN.
std::string deviceDescription(const uint8_t* inquiry, size_t length, const DeviceAddress& address);

}  // namespace kalderin::cd
