// Onset strength of the audio at a 2 ms hop: the rise of smoothed spectral band magnitudes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/RealFft.h"
#include "analysis/SlidingDftFilter.h"

namespace kalderin {

class SampleStream;

// Fixed layout of the onset analysis at 22050 samples per second.
inline constexpr int kOnsetRate = 22050;
inline constexpr int kOnsetHop = kOnsetRate / 500;  // 44 samples, 2 ms
inline constexpr int kOnsetFrameSize = 512;         // floor(rate * 512/22050 + 0.5)
inline constexpr int kOnsetBins = 139;              // bins 0..138 reach 6 kHz
// Hops the filters need before their output is centred on the first analysed hop:
// half the final smoother (50), half the band smoother (10), the differentiator delay (4).
inline constexpr int kOnsetWarmUpHops = 50 + 10 + 4;

// A row of identical zero-frequency smoothing filters, one per band, run side by side.
// Each band's output is exactly the real output of its own SlidingDftFilter designed
// with the same arguments; the row only lays the state out so four bands go at once.
class SmoothingRow {
public:
    SmoothingRow(double q, double damping, int bands);
    int bands() const { return bands_; }
    // Bands rounded up to a multiple of four: the length of the arrays push takes.
    int paddedBands() const { return static_cast<int>(4 * groups_); }
    // Pushes in[b] into band b, for every band, and writes the smoothed values to out[b].
    // Padding bands are computed like the others and can be ignored.
    void push(const float* in, float* out);

private:
    typedef float Lanes __attribute__((vector_size(16)));

    int bands_;
    std::size_t groups_;  // bands in groups of four, the last one zero-padded
    int ringSize_;   // N + 2 inputs per band
    int pos_ = 0;
    bool mirrored_ = false;  // sections -k and k are mirror images (a zero-frequency design)
    std::vector<Lanes> ring_;    // ringSize_ rows of groups_
    std::vector<Lanes> yr_, yi_; // per group, its 5 sections
    Lanes pr_[5], pi_[5], cr_[5], ci_[5], dr_[5], di_[5];
};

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
    // The same, given the sum of the frame's samples.
    float push(const int32_t* frame, int64_t total);

private:
    // The 9-tap differentiator, newest value first.
    static const std::array<double, 9> kDifferentiator;

    RealFft fft_;
    std::vector<double> window_;
    typedef double Pair __attribute__((vector_size(16)));
    static constexpr std::size_t kPairs = (kOnsetBins + 1) / 2;  // bins in pairs, the last one padded

    // Per-hop band values, indexed by bin (bin 0 is carried along but never used).
    std::vector<float> magnitudes_, smoothed_;
    SmoothingRow bandSmoothers_;
    std::vector<Pair> history_;  // 9 rows of kPairs: smoothed magnitudes of the last 9 hops
    std::vector<Pair> binOfLane_;                  // the bin of each lane, as a divisor
    std::vector<std::array<bool, 2>> laneCounts_;  // whether the lane's bin is summed
    int newest_ = 0;             // row holding the newest values
    SlidingDftFilter finalSmoother_;
};

// Onset values for the samples [start, start + length) of `source`, one per hop,
// value m centred on sample start + m * kOnsetHop. Reports progress after every hop
// and may raise the cancellation error.
std::vector<float> computeOnsetCurve(SampleStream& source, int32_t start, int32_t length);

}  // namespace kalderin
