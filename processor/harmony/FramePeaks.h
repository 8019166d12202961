// Spectral peaks of one grid frame of audio: magnitude spectrum, median
// background removal and quarter-tone peak picking.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "analysis/RealFft.h"

namespace kalderin {

struct FramePeak {
    float pitch = 0.0f;   // pitch index
    float weight = 0.0f;  // squared refined magnitude
};

// Transform size for a frame of `length` samples: the smallest power of two
// that is at least 4 and at least the length.
int fftSizeFor(int64_t length);

// The analysis window value at sample k of a frame of `length` samples.
double gaussianWindow(int64_t k, int64_t length);

// Median background of the magnitudes M[0..half-1] (never negative), sampled
// at anchor bins spaced a quarter of a semitone apart (every bin at the low end)
// and linear between them. Each anchor's value is the middle element (index n/2
// of the sorted values) of the n bins within a sixth of an octave of it, bins
// past the top counting as 0.
//
// The windows only move up, so the values are grouped once per spectrum into
// buckets by their leading bits (which order them like the values), the window
// keeps a count per bucket, and the middle element is selected among the few
// values of the one bucket it falls in. The working storage lives in the scratch.
struct MedianScratch {
    std::vector<uint32_t> bucket;   // bucket of each bin
    std::vector<int32_t> order;     // the bins by bucket, and by bin within a bucket
    std::vector<int32_t> front;     // per bucket: place in `order` of its first bin in the window
    std::vector<int32_t> count;     // per bucket: its bins inside the window
    std::vector<double> members;    // the values of one bucket, for the selection
};
void medianBackground(const std::vector<double>& magnitudes, std::vector<double>& background, MedianScratch& scratch);

// Peaks of the background-free magnitudes M[0..half-1] of a transform of size
// c = 2*half at `rate` samples per second: local maxima that are also the
// largest value within a quarter tone, refined by a parabola.
void pickFramePeaks(const std::vector<double>& magnitudes, int fftSize, double rate, std::vector<FramePeak>& peaks);
// The same with the working storage given.
void pickFramePeaks(const std::vector<double>& magnitudes, int fftSize, double rate, std::vector<FramePeak>& peaks,
                    std::vector<double>& blockMaxima);

// Analyses one frame after another, keeping its buffers between frames.
class FramePeakAnalyser {
public:
    // The peaks of `length` samples (16-bit values), appended to nothing: `peaks` is replaced.
    void analyse(const int32_t* samples, int32_t length, bool gaussian, double rate, std::vector<FramePeak>& peaks);
    // Size of the last transform and its background-free magnitudes (bins 0..size/2-1).
    int fftSize() const { return fftSize_; }
    const std::vector<double>& magnitudes() const { return magnitudes_; }

private:
    // A transform and how many samples were last written into its input (the rest is 0).
    struct Transform {
        std::unique_ptr<RealFft> fft;
        int32_t written = 0;
    };
    // The transform of size c: one of the few last used, made when a size first comes.
    Transform& transformOfSize(int c);
    // The Gaussian window of a frame length: one of the few last used.
    const std::vector<double>& gaussianOfLength(int32_t length);

    int fftSize_ = 0;
    std::vector<Transform> transforms_;  // most recently used first
    std::vector<std::pair<int32_t, std::vector<double>>> windows_;  // most recently used first
    std::vector<double> magnitudes_, background_, blockMaxima_;
    MedianScratch medianScratch_;
};

}  // namespace kalderin
