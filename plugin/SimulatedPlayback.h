// A stand-in for Winamp's playback on hosts without it: passes 16-bit audio through the
// core in blocks of 576 frames and answers the position query from the frames played.
#pragma once

#include <cstdint>

#include "plugin/HostLink.h"
#include "plugin/PluginState.h"

namespace vantor {

inline constexpr int32_t kWinampBlockFrames = 576;

class SimulatedPlayback final : public HostLink {
public:
    SimulatedPlayback(PluginState& state, int32_t rate, int32_t channels)
        : state_(state), rate_(rate), channels_(channels) {}

    // Plays `frames` interleaved 16-bit frames through the core in place, in blocks of 576.
    void play(int16_t* samples, int64_t frames);

    int64_t framesPlayed() const { return framesPlayed_; }

    // Status: playing; position: milliseconds of the frames played so far; normal size.
    bool queryWinamp(int32_t id, int64_t& answer) override;
    void trace(std::string_view) override {}

private:
    PluginState& state_;
    int32_t rate_;
    int32_t channels_;
    int64_t framesPlayed_ = 0;
};

}  // namespace vantor
