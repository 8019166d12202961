// Spectral peaks of one grid frame of audio: magnitude spectrum, median
// background removal and quarter-tone peak picking.
#pragma once

#include <cstdint>
#include <vector>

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
struct MedianScratch {
    std::vector<double> sorted, merged, leaving, entering;
};
void medianBackground(const std::vector<double>& magnitudes, std::vector<double>& background, MedianScratch& scratch);
// The same background with every window selected from scratch: the plain form
// the sliding version must match exactly.
void medianBackgroundByWindows(const std::vector<double>& magnitudes, std::vector<double>& background);

// Peaks of the background-free magnitudes M[0..half-1] of a transform of size
// c = 2*half at `rate` samples per second: local maxima that are also the
// largest value within a quarter tone, refined by a parabola.
void pickFramePeaks(const std::vector<double>& magnitudes, int fftSize, double rate, std::vector<FramePeak>& peaks);

// Analyses one frame after another, keeping its buffers between frames.
class FramePeakAnalyser {
public:
    // The peaks of `length` samples (16-bit values), appended to nothing: `peaks` is replaced.
    void analyse(const int32_t* samples, int32_t length, bool gaussian, double rate, std::vector<FramePeak>& peaks);
    // Size of the last transform and its background-free magnitudes (bins 0..size/2-1).
    int fftSize() const { return fftSize_; }
    const std::vector<double>& magnitudes() const { return magnitudes_; }

private:
    int fftSize_ = 0;
    std::vector<double> magnitudes_, background_;
    MedianScratch medianScratch_;
};

}  // namespace kalderin
