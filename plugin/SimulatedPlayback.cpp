// A stand-in for Winamp's playback.
#include "plugin/SimulatedPlayback.h"

#include <algorithm>

#include "plugin/ModifySamples.h"

namespace vantor {

void SimulatedPlayback::play(int16_t* samples, int64_t frames) {
    while (frames > 0) {
        // Blocks of at most 576 frames, so 1000 frames mix as 576 then 424.
        const auto block = static_cast<int32_t>(std::min<int64_t>(frames, kWinampBlockFrames));
        modifySamples(state_, *this, samples, block, 16, channels_, rate_);
        // Counted after the mix, so any position query made during a block answers with the time
        // at that block's start.
        framesPlayed_ += block;
        samples += static_cast<int64_t>(block) * channels_;
        frames -= block;
    }
}

bool SimulatedPlayback::queryWinamp(int32_t id, int64_t& answer) {
    switch (id) {
        case kQueryPlaybackStatus: answer = 1; return true;
        // 44100 frames at 44100 Hz give 1000 ms; a zero rate answers 0 rather than dividing by it.
        case kQueryOutputPosition: answer = rate_ > 0 ? framesPlayed_ * 1000 / rate_ : 0; return true;
        case kQueryDoubleSize: answer = 0; return true;
        default: return false;
    }
}

}  // namespace vantor
