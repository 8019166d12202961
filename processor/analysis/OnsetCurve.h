// Onset strength of the audio at a 2 ms hop: the rise of smoothed spectral band magnitudes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "analysis/SlidingDftFilter.h"

namespace kalderin {

class RealFft;
class SampleStream;

// Fixed layout of the onset analysis at 22050 samples per second.
inline constexpr int kOnsetRate = 22050;
inline constexpr int kOnsetHop = kOnsetRate / 500;  // 44 samples, 2 ms
inline constexpr int kOnsetFrameSize = 512;         // floor(rate * 512/22050 + 0.5)
inline constexpr int kOnsetBins = 139;              // bins 0..138 reach 6 kHz
// Hops the filters need before their output is centred on the first analysed hop:
// half the final smoother (50), half the band smoother (10), the differentiator delay (4).
inline constexpr int kOnsetWarmUpHops = 50 + 10 + 4;

// Turns one frame per hop into one onset value. Each band magnitude is smoothed over
// 21 hops, differentiated, and the positive rises (weighted by 1/bin) are summed and
// smoothed over 101 hops. Holds all its buffers, so a hop allocates nothing.
class OnsetDetector {
public:
    OnsetDetector();
    OnsetDetector(const OnsetDetector&) = delete;
    OnsetDetector& operator=(const OnsetDetector&) = delete;

    // Consumes kOnsetFrameSize samples centred on the hop; returns the onset value
    // of the hop kOnsetWarmUpHops earlier.
    float push(const int32_t* frame);

private:
    // The 9-tap differentiator, newest value first.
    static const std::array<double, 9> kDifferentiator;

    RealFft& fft_;
    std::vector<double> window_;
    std::vector<SlidingDftFilter> bandSmoothers_;  // index = bin (bin 0 unused)
    std::vector<float> history_;                   // 9 rings of kOnsetBins smoothed magnitudes
    int newest_ = 0;                               // ring holding the newest values
    SlidingDftFilter finalSmoother_;
};

// Onset values for the samples [start, start + length) of `source`, one per hop,
// value m centred on sample start + m * kOnsetHop. Reports progress after every hop
// and may raise the cancellation error.
std::vector<float> computeOnsetCurve(SampleStream& source, int32_t start, int32_t length);

}  // namespace kalderin
