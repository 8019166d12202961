/*
 * Finds the peaks of one frame of samples the direct way: peaksOfFrame windows and zero-pads the
 * samples into a fresh transform, takes magnitudes, subtracts 2.5 times the median background from
 * medianBackground, and hands what remains to framePeaks. The background is a median taken at
 * anchors about a quarter semitone apart, with linear interpolation between them.
 */
#include "tests/harmony/PlainFramePeaks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "analysis/RealFft.h"

namespace plainforms {

std::vector<double> medianBackground(const std::vector<double>& m) {
    const auto half = static_cast<int64_t>(m.size());
    std::vector<double> background(m.size(), 0.0);
    if (half == 0) return background;
    // Median of the bins within a sixth of an octave either side of bin a; bins outside the array
    // count as zero. For an even count the upper middle value is taken.
    auto medianAt = [&](int64_t a) {
        const auto lo = static_cast<int64_t>(std::floor(static_cast<double>(a) * std::pow(2.0, -1.0 / 6.0)));
        const auto hi = static_cast<int64_t>(std::ceil(static_cast<double>(a) * std::pow(2.0, 1.0 / 6.0)));
        std::vector<double> window;
        for (int64_t b = lo; b <= hi; ++b) window.push_back(b >= 0 && b < half ? m[static_cast<size_t>(b)] : 0.0);
        std::sort(window.begin(), window.end());
        return window[window.size() / 2];
    };
    int64_t anchor = 0;
    double value = medianAt(0);
    background[0] = value;
    for (;;) {
        // Each anchor is the previous one times 2^(1/48), rounded, but at least one bin further
        // and never past the last bin. From anchor 10 (10.145 rounds to 10) the next is 11. The
        // loop ends once the last bin is an anchor.
        int64_t next = static_cast<int64_t>(std::floor(static_cast<double>(anchor) * std::pow(2.0, 1.0 / 48.0) + 0.5));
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
    return background;
}

std::vector<kalderin::FramePeak> framePeaks(const std::vector<double>& m, int fftSize, double rate) {
    std::vector<kalderin::FramePeak> peaks;
    const auto half = static_cast<int64_t>(m.size());
    for (int64_t k = 2; k <= half - 2; ++k) {
        const double left = m[static_cast<size_t>(k - 1)];
        const double mid = m[static_cast<size_t>(k)];
        const double right = m[static_cast<size_t>(k + 1)];
        // A plateau edge still counts: a bin equal to one neighbour qualifies if it is strictly
        // above the other.
        if (!((mid > left && mid >= right) || (mid >= left && mid > right))) continue;
        const auto lo = static_cast<int64_t>(std::floor(static_cast<double>(k) * std::pow(2.0, -1.0 / 24.0)));
        const auto hi = static_cast<int64_t>(std::ceil(static_cast<double>(k) * std::pow(2.0, 1.0 / 24.0)));
        bool largest = true;
        for (int64_t b = lo; b <= hi; ++b) {
            const double v = b >= 0 && b < half ? m[static_cast<size_t>(b)] : 0.0;
            if (v > mid) largest = false;
        }
        if (!largest) continue;
        // A parabola through the three bins gives delta, the vertex offset in bins, and value, the
        // vertex height.
        const double delta = (left - right) / (2.0 * (left - 2.0 * mid + right));
        const double value =
            delta * (delta - 1.0) / 2.0 * left - (delta * delta - 1.0) * mid + delta * (delta + 1.0) / 2.0 * right;
        kalderin::FramePeak peak;
        // The frequency (k + delta) * rate / fftSize maps to 12 semitones per octave, with 440 Hz
        // at pitch 47.
        peak.pitch = static_cast<float>(
            12.0 * std::log2((static_cast<double>(k) + delta) * rate / (static_cast<double>(fftSize) * 440.0)) + 47.0);
        peak.weight = static_cast<float>(value * value);
        peaks.push_back(peak);
    }
    return peaks;
}

std::vector<kalderin::FramePeak> peaksOfFrame(const int32_t* samples, int32_t length, bool gaussian, double rate) {
    // The transform size is the smallest power of two that is at least length, and at least 4, so
    // a length of 1000 gives 1024.
    int c = 4;
    while (c < length) c *= 2;
    kalderin::RealFft fft(c);
    for (int k = 0; k < c; ++k)
        fft.input()[k] = k < length ? samples[k] * (gaussian ? kalderin::gaussianWindow(k, length) : 1.0) : 0.0;
    fft.execute();
    std::vector<double> m(static_cast<size_t>(c / 2), 0.0);
    // Bin 0 stays zero, and each magnitude is divided by the transform size.
    for (int k = 1; k < c / 2; ++k) {
        const double re = fft.output()[k].real(), im = fft.output()[k].imag();
        m[static_cast<size_t>(k)] = std::sqrt(re * re + im * im) / c;
    }
    const std::vector<double> background = medianBackground(m);
    for (size_t k = 0; k < m.size(); ++k) m[k] = std::max(0.0, m[k] - 2.5 * background[k]);
    return framePeaks(m, c, rate);
}

}  // namespace plainforms
