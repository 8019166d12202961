// Frames straight from the adapter.
#include "audio/chain/PassThroughStage.h"

namespace kalderin {

bool PassThroughStage::seek(int64_t frame) {
    int64_t sample = 0;
    if (frame < 0 || !multiplyFits(frame, static_cast<int64_t>(channels()), sample)) return false;
    return input_->seek(sample);
}

int32_t PassThroughStage::read(int32_t* buffer, int32_t frames) {
    if (frames <= 0) return 0;
    // Reads of whole frames stay in int range: callers ask for at most a buffer.
    return input_->read(buffer, frames * channels()) / channels();
}

}  // namespace kalderin
