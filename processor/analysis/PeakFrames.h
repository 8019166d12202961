// Spectral peaks of the bass register, frame by frame (20 ms frames).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "api/TPtr.h"

namespace kalderin {

// Something a peak can be tied to later; peaks made by the front end carry none.
class PeakLink {
public:
    virtual ~PeakLink() = default;
};

struct SpectralPeak {
    float pitch = 0.0f;   // pitch index
    float weight = 0.0f;  // strength
    uint8_t level = 100;
    TPtr<PeakLink> link;
};

class PeakFrames {
public:
    virtual ~PeakFrames() = default;

    double step = 1.0;  // frame hop in samples at 22050 Hz
    std::vector<SpectralPeak> peaks;  // all frames, concatenated
    std::vector<int32_t> frameStart;  // index in `peaks` of each frame's first peak
    float maxWeight = 0.0f;

    void beginFrame() { frameStart.push_back(static_cast<int32_t>(peaks.size())); }
    int32_t addPeak(float pitch, float weight, uint8_t level) {
        peaks.push_back(SpectralPeak{pitch, weight, level, {}});
        if (weight > maxWeight) maxWeight = weight;
        return static_cast<int32_t>(peaks.size()) - 1;
    }
    int32_t frameCount() const { return static_cast<int32_t>(frameStart.size()); }
    int32_t peakCount(int32_t frame) const {
        size_t f = static_cast<size_t>(frame);
        int32_t end = f + 1 < frameStart.size() ? frameStart[f + 1] : static_cast<int32_t>(peaks.size());
        return end - frameStart[f];
    }
};

}  // namespace kalderin
