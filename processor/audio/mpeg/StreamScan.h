// The open scan: finds the first frame and counts every frame to the end of the
// stream without decoding, adding up the PCM bytes they decode to. A leading
// information frame is not audio: it is walked past, and the encoder delay and
// padding it records are left out of the played stream, as players do.
#pragma once

#include <cstdint>

#include "audio/mpeg/InfoTag.h"
#include "audio/mpeg/RegionReader.h"

namespace kalderin::mpeg {

struct StreamScan {
    bool found = false;
    int32_t sampleRate = 0;      // of the first frame
    int32_t channels = 0;        // of the first frame
    bool skipsTagFrame = false;  // the first frame found is an information frame
    int64_t frameCount = 0;      // audio frames (the information frame not counted)
    int64_t leadingBytes = 0;    // decoded bytes of the audio frames before the music starts
    int64_t decodedBytes = 0;    // decoded bytes from the music start to its end
};

// Which samples of `frames` audio frames of `samplesPerFrame` samples are played:
// `skip` from the start, then `count`. Without delay and padding, all of them.
struct PlayedSamples {
    int64_t skip = 0;
    int64_t count = 0;
};
PlayedSamples playedSamples(int64_t frames, int32_t samplesPerFrame, const InfoTag& tag);

StreamScan scanStream(RegionReader& reader);

}  // namespace kalderin::mpeg
