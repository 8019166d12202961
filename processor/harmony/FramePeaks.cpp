#include "harmony/FramePeaks.h"

#include <algorithm>
#include <cmath>

#include "analysis/RealFft.h"

namespace kalderin {

namespace {

const double kSixthOctaveDown = std::pow(2.0, -1.0 / 6.0);
const double kSixthOctaveUp = std::pow(2.0, 1.0 / 6.0);
const double kQuarterToneDown = std::pow(2.0, -1.0 / 24.0);
const double kQuarterToneUp = std::pow(2.0, 1.0 / 24.0);
const double kAnchorStep = std::pow(2.0, 1.0 / 48.0);

// Bins of the median window around `anchor`: a sixth of an octave either side.
int64_t windowLow(int64_t anchor) {
    return static_cast<int64_t>(std::floor(static_cast<double>(anchor) * kSixthOctaveDown));
}
int64_t windowHigh(int64_t anchor) {
    return static_cast<int64_t>(std::ceil(static_cast<double>(anchor) * kSixthOctaveUp));
}

// The middle element (index n/2 of the sorted values) of the n bins of the
// window around `anchor`; bins past the top count as 0.
double medianAround(const std::vector<double>& m, int64_t anchor, std::vector<double>& scratch) {
    const auto half = static_cast<int64_t>(m.size());
    const int64_t lo = windowLow(anchor);
    const int64_t hi = windowHigh(anchor);
    scratch.clear();
    for (int64_t b = lo; b <= hi; ++b) scratch.push_back(b >= 0 && b < half ? m[static_cast<size_t>(b)] : 0.0);
    auto middle = scratch.begin() + static_cast<std::ptrdiff_t>(scratch.size() / 2);
    std::nth_element(scratch.begin(), middle, scratch.end());
    return *middle;
}

// The sorted values of a window of bins that only moves up. Neighbouring anchors
// share most of their window, so each move merges in the few bins that enter and
// drops the few that leave instead of selecting from the whole window again.
class SlidingSortedWindow {
public:
    SlidingSortedWindow(const std::vector<double>& m, MedianScratch& scratch)
        : m_(m),
          sorted_(scratch.sorted),
          merged_(scratch.merged),
          leaving_(scratch.leaving),
          entering_(scratch.entering) {
        sorted_.clear();
    }

    // The middle element of the window lo..hi (hi may pass the top, where bins
    // count as 0); both bounds never decrease from one call to the next.
    double median(int64_t lo, int64_t hi) {
        const auto top = static_cast<int64_t>(m_.size()) - 1;
        moveTo(lo, std::min(hi, top));
        const int64_t n = hi - lo + 1;
        const int64_t padding = std::max<int64_t>(hi - top, 0);
        const int64_t k = n / 2;
        // Magnitudes are never negative, so the padding zeros sort first.
        return k < padding ? 0.0 : sorted_[static_cast<size_t>(k - padding)];
    }

private:
    void moveTo(int64_t lo, int64_t hi) {
        leaving_.clear();
        entering_.clear();
        for (int64_t b = lo_; b <= std::min(lo - 1, hi_); ++b) leaving_.push_back(m_[static_cast<size_t>(b)]);
        for (int64_t b = std::max(hi_ + 1, lo); b <= hi; ++b) entering_.push_back(m_[static_cast<size_t>(b)]);
        lo_ = lo;
        hi_ = hi;
        if (leaving_.empty() && entering_.empty()) return;
        std::sort(leaving_.begin(), leaving_.end());
        std::sort(entering_.begin(), entering_.end());
        // One pass: skip the leaving values, merge in the entering ones.
        merged_.resize(sorted_.size() - leaving_.size() + entering_.size());
        const double* leave = leaving_.data();
        const double* leaveEnd = leave + leaving_.size();
        const double* enter = entering_.data();
        const double* enterEnd = enter + entering_.size();
        double* out = merged_.data();
        for (double v : sorted_) {
            if (leave != leaveEnd && v == *leave) {
                ++leave;
                continue;
            }
            while (enter != enterEnd && *enter < v) *out++ = *enter++;
            *out++ = v;
        }
        while (enter != enterEnd) *out++ = *enter++;
        sorted_.swap(merged_);
    }

    const std::vector<double>& m_;
    int64_t lo_ = 0, hi_ = -1;
    std::vector<double>& sorted_;
    std::vector<double>& merged_;
    std::vector<double>& leaving_;
    std::vector<double>& entering_;
};

// Walks the anchors from bin 0 to the top bin, a quarter of a semitone apart
// (every bin at the low end), and fills the background linearly between them.
template <class MedianAt>
void backgroundFromAnchors(size_t bins, std::vector<double>& background, MedianAt medianAt) {
    const auto half = static_cast<int64_t>(bins);
    background.assign(bins, 0.0);
    if (half == 0) return;
    int64_t anchor = 0;
    double value = medianAt(anchor);
    background[0] = value;
    for (;;) {
        int64_t next = static_cast<int64_t>(std::floor(static_cast<double>(anchor) * kAnchorStep + 0.5));
        next = std::min(std::max(next, anchor + 1), half - 1);
        if (next <= anchor) break;
        const double nextValue = medianAt(next);
        const double span = static_cast<double>(next - anchor);
        for (int64_t k = anchor + 1; k < next; ++k)
            background[static_cast<size_t>(k)] = value + (nextValue - value) * static_cast<double>(k - anchor) / span;
        background[static_cast<size_t>(next)] = nextValue;
        anchor = next;
        value = nextValue;
    }
}

}  // namespace

int fftSizeFor(int64_t length) {
    int64_t c = 4;
    while (c < length) c *= 2;
    return static_cast<int>(c);
}

double gaussianWindow(int64_t k, int64_t length) {
    double x = static_cast<double>(k) / static_cast<double>(length);
    return std::exp(-2.0 * x * x);
}

void medianBackground(const std::vector<double>& m, std::vector<double>& background, MedianScratch& scratch) {
    SlidingSortedWindow window(m, scratch);
    backgroundFromAnchors(m.size(), background,
                          [&](int64_t anchor) { return window.median(windowLow(anchor), windowHigh(anchor)); });
}

void medianBackgroundByWindows(const std::vector<double>& m, std::vector<double>& background) {
    std::vector<double> scratch;
    backgroundFromAnchors(m.size(), background, [&](int64_t anchor) { return medianAround(m, anchor, scratch); });
}

void pickFramePeaks(const std::vector<double>& m, int fftSize, double rate, std::vector<FramePeak>& peaks) {
    peaks.clear();
    const int64_t half = static_cast<int64_t>(m.size());
    for (int64_t k = 2; k <= half - 2; ++k) {
        const double left = m[static_cast<size_t>(k - 1)];
        const double mid = m[static_cast<size_t>(k)];
        const double right = m[static_cast<size_t>(k + 1)];
        if (!((mid > left && mid >= right) || (mid >= left && mid > right))) continue;
        // Only the largest value within a quarter tone counts; bins past the top are 0.
        const auto lo = static_cast<int64_t>(std::floor(static_cast<double>(k) * kQuarterToneDown));
        const auto hi = std::min(static_cast<int64_t>(std::ceil(static_cast<double>(k) * kQuarterToneUp)), half - 1);
        bool largest = true;
        for (int64_t b = std::max<int64_t>(lo, 0); b <= hi && largest; ++b)
            largest = !(m[static_cast<size_t>(b)] > mid);
        if (!largest) continue;

        const double delta = (left - right) / (2.0 * (left - 2.0 * mid + right));
        const double value =
            delta * (delta - 1.0) / 2.0 * left - (delta * delta - 1.0) * mid + delta * (delta + 1.0) / 2.0 * right;
        FramePeak peak;
        peak.pitch = static_cast<float>(
            12.0 * std::log2((static_cast<double>(k) + delta) * rate / (static_cast<double>(fftSize) * 440.0)) + 47.0);
        peak.weight = static_cast<float>(value * value);
        peaks.push_back(peak);
    }
}

void FramePeakAnalyser::analyse(const int32_t* samples, int32_t length, bool gaussian, double rate,
                                std::vector<FramePeak>& peaks) {
    length = std::max(length, 0);
    const int c = fftSizeFor(length);
    fftSize_ = c;
    RealFft& fft = RealFft::forSize(c);
    double* in = fft.input();
    for (int32_t k = 0; k < length; ++k)
        in[k] = static_cast<double>(samples[k]) * (gaussian ? gaussianWindow(k, length) : 1.0);
    std::fill(in + length, in + c, 0.0);
    fft.execute();

    const int half = c / 2;
    const std::complex<double>* out = fft.output();
    magnitudes_.resize(static_cast<size_t>(half));
    magnitudes_[0] = 0.0;
    for (int k = 1; k < half; ++k) {
        const double re = out[k].real();
        const double im = out[k].imag();
        magnitudes_[static_cast<size_t>(k)] = std::sqrt(re * re + im * im) / c;
    }

    medianBackground(magnitudes_, background_, medianScratch_);
    for (int k = 0; k < half; ++k) {
        auto i = static_cast<size_t>(k);
        magnitudes_[i] = std::max(0.0, magnitudes_[i] - 2.5 * background_[i]);
    }

    if (rate > 0.0)
        pickFramePeaks(magnitudes_, c, rate, peaks);
    else
        peaks.clear();
}

}  // namespace kalderin
