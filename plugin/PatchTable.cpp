// Loading of instrument recordings from their raw little-endian bytes.
#include "plugin/PatchTable.h"

#include <algorithm>

namespace vantor {

void PatchRecording::load(const PatchConstants& c, const uint8_t* bytes, size_t size) {
    clear();
    if (!bytes) return;
    const size_t count = size / 2;
    if (count == 0) return;
    const size_t loopStart = static_cast<size_t>(c.loopStart);
    const size_t loopEnd = static_cast<size_t>(c.loopEnd);
    samples_.assign(std::max(count, loopEnd) + 2, 0);
    for (size_t i = 0; i < count; ++i)
        samples_[i] = static_cast<int16_t>(static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    // Positions past the recording continue the loop from its start.
    for (size_t i = count; i < samples_.size(); ++i) {
        if (i < loopEnd) continue;  // a recording shorter than its loop: silence up to the loop end
        const size_t from = loopStart + (i - loopEnd);
        samples_[i] = from < count ? samples_[from] : 0;
    }
    recorded_ = count;
}

}  // namespace vantor
