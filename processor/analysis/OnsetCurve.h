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
    // Bands rounded up to a multiple of eight: the length of the arrays push takes.
    int paddedBands() const { return static_cast<int>(8 * groups_); }
    // Pushes in[b] into band b, for every band, and writes the smoothed values to out[b].
    // Padding bands are computed like the others and can be ignored.
    void push(const float* in, float* out);

private:
    int bands_;
    std::size_t groups_;  // bands in groups of eight, the last one zero-padded
    int ringSize_;        // N + 2 inputs per band
    int pos_ = 0;
    bool mirrored_ = false;  // sections -k and k are mirror images (a zero-frequency design)
    bool avx_ = false;       // run the groups with AVX
    std::vector<float> ring_;          // ringSize_ rows of the padded bands
    std::vector<float> state_;         // per group and section: eight yr, eight yi
    std::vector<float> coefficients_;  // per section: pr, pi, cr, ci, dr, di, each eight times
};

// Bins the differentiator runs over: 0..kOnsetBins-1, rounded up to four at a time.
inline constexpr std::size_t kDiffBins = (kOnsetBins + 3) / 4 * 4;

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
    RealFft fft_;
    std::vector<double> window_;

    // Per-hop band values, indexed by bin (bin 0 is carried along but never used).
    std::vector<float> magnitudes_, smoothed_;
    SmoothingRow bandSmoothers_;
    std::vector<double> history_;   // 9 rows of kDiffBins: smoothed magnitudes of the last 9 hops
    int newest_ = 0;                // row holding the newest values
    std::array<double, kDiffBins> binOfLane_{};  // each bin as a divisor
    std::array<bool, kDiffBins> laneCounts_{};    // whether the bin is summed
    bool avx_ = false;                            // run the differentiator with AVX
    SlidingDftFilter finalSmoother_;
};

// Onset values for the samples [start, start + length) of `source`, one per hop,
// value m centred on sample start + m * kOnsetHop. Reports progress after every hop
// and may raise the cancellation error.
std::vector<float> computeOnsetCurve(SampleStream& source, int32_t start, int32_t length);

}  // namespace kalderin
