// The open scan: finds the first frame and counts every frame to the end of the
// stream without decoding, adding up the PCM bytes they decode to.
#pragma once

#include <cstdint>

#include "audio/mpeg/RegionReader.h"

namespace kalderin::mpeg {

struct StreamScan {
    bool found = false;
    int32_t sampleRate = 0;   // of the first frame
    int32_t channels = 0;     // of the first frame
    int64_t frameCount = 0;
    int64_t decodedBytes = 0;
};

StreamScan scanStream(RegionReader& reader);

}  // namespace kalderin::mpeg
