// The reference that the Linux core writes for the Windows host: the three instrument
// recordings it plays and the bytes of the scripted session after its mix.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vantor::mixcheck {

struct ReferenceMix {
    std::array<std::vector<uint8_t>, 3> recordings;  // raw bytes of patches 0, 1, 2
    std::vector<uint8_t> mix;
};

bool writeReferenceMix(const std::string& path, const ReferenceMix& reference);
// False when the file is missing, truncated or not a reference.
bool readReferenceMix(const std::string& path, ReferenceMix& reference);

}  // namespace vantor::mixcheck
