// The front end's core on a 500 Hz stream: bank magnitudes every 10 samples, the
// peaks above the local median of the spectrum, and the range conversion.
#include <algorithm>
#include <cmath>

#include "analysis/FrontEnd.h"
#include "analysis/BassNotes.h"
#include "analysis/WideLanes.h"
#include "api/StageProgress.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Eight-lane values pass only between inlined helpers here, never across compiled units.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace kalderin {

namespace {

// Comparators (lower place gets the smaller value) of a network that leaves the middle
// of 17 values in place 8: Batcher's odd-even merge sort of 32 places with the 15 beyond
// 17 held at +infinity, cut to the comparators the middle depends on. Right for every
// input of zeros and ones (the tests try all 2^17), so by the 0-1 principle for every
// input of ordered values; magnitudes are never NaN.
constexpr int kMedianNetwork[70][2] = {
    {0, 1}, {2, 3}, {0, 2}, {1, 3}, {1, 2}, {4, 5}, {6, 7}, {4, 6}, {5, 7}, {5, 6}, {0, 4}, {2, 6}, {2, 4}, {1, 5},
    {3, 7}, {3, 5}, {1, 2}, {3, 4}, {5, 6}, {8, 9}, {10, 11}, {8, 10}, {9, 11}, {9, 10}, {12, 13}, {14, 15},
    {12, 14}, {13, 15}, {13, 14}, {8, 12}, {10, 14}, {10, 12}, {9, 13}, {11, 15}, {11, 13}, {9, 10}, {11, 12},
    {13, 14}, {0, 8}, {4, 12}, {4, 8}, {2, 10}, {6, 14}, {6, 10}, {2, 4}, {6, 8}, {10, 12}, {1, 9}, {5, 13}, {5, 9},
    {3, 11}, {7, 15}, {7, 11}, {3, 5}, {7, 9}, {11, 13}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12}, {0, 16}, {8, 16},
    {4, 8}, {6, 10}, {6, 8}, {5, 9}, {7, 11}, {7, 9}, {7, 8}};

// The middle of the 17 values from padded[i] on, for consecutive i (count a multiple
// of eight). A comparator keeps min(a, b) = (a < b ? a : b) and max(a, b) = (a > b ? a :
// b), the processor's own minimum and maximum. The network is unrolled, so that its
// places are constants and the values stay in registers.
void mediansOfSeventeenPlain(const float* padded, int count, float* out) {
#if defined(__SSE2__)
    for (int i = 0; i < count; i += 4) {
        __m128 v[17];
        for (int k = 0; k < 17; ++k) v[k] = _mm_loadu_ps(padded + i + k);
#pragma GCC unroll 70
        for (const auto& c : kMedianNetwork) {
            const __m128 a = v[c[0]], b = v[c[1]];
            v[c[0]] = _mm_min_ps(a, b);
            v[c[1]] = _mm_max_ps(a, b);
        }
        _mm_storeu_ps(out + i, v[8]);
    }
#else
    for (int i = 0; i < count; ++i) {
        float v[17];
        for (int k = 0; k < 17; ++k) v[k] = padded[i + k];
        for (const auto& c : kMedianNetwork) {
            const float a = v[c[0]], b = v[c[1]];
            v[c[0]] = a < b ? a : b;
            v[c[1]] = a > b ? a : b;
        }
        out[i] = v[8];
    }
#endif
}

#if defined(KALDERIN_HAVE_AVX_INTRINSICS)
KALDERIN_AVX_VARIANT void mediansOfSeventeenAvx(const float* padded, int count, float* out) {
    for (int i = 0; i < count; i += 8) {
        __m256 v[17];
        for (int k = 0; k < 17; ++k) v[k] = _mm256_loadu_ps(padded + i + k);
#pragma GCC unroll 70
        for (const auto& c : kMedianNetwork) {
            const __m256 a = v[c[0]], b = v[c[1]];
            v[c[0]] = _mm256_min_ps(a, b);
            v[c[1]] = _mm256_max_ps(a, b);
        }
        _mm256_storeu_ps(out + i, v[8]);
    }
}
#else
void mediansOfSeventeenAvx(const float* padded, int count, float* out) { mediansOfSeventeenPlain(padded, count, out); }
#endif

}  // namespace

int bassBankBinCount() {
    return static_cast<int>(std::ceil(48.0 * std::log2(5.454545454545454))) + 2;
}

void designBassBank(FilterBank& bank) {
    bank.design(kFrontEndRate, bassBankBinCount(), 27.5, 0.25, 1.0);
}

FramePeakPicker::FramePeakPicker(int count)
    : count_(std::max(count, 0)),
      // Room for the medians' groups of eight to read past the last bin's window.
      padded_(static_cast<size_t>((count_ + 7) / 8 * 8 + 2 * kPad), 0.0f),
      background_(static_cast<size_t>(count_), 0.0f),
      medians_(static_cast<size_t>((count_ + 7) / 8 * 8), 0.0f),
      avx_(processorRunsAvx()) {}

void FramePeakPicker::pickInto(PeakFrames& out) {
    out.beginFrame();
    const float* mag = magnitudes();
    const int n = count_;

    // Background: median of the 17 magnitudes around each bin (zeros beyond the bank).
    if (avx_)
        mediansOfSeventeenAvx(padded_.data(), n, medians_.data());
    else
        mediansOfSeventeenPlain(padded_.data(), n, medians_.data());
    std::copy_n(medians_.begin(), n, background_.begin());

    for (int b = 2; b <= n - 2; ++b) {
        const float a = mag[b - 1], m = mag[b], c = mag[b + 1];
        if (!((m > a && m >= c) || (m >= a && m > c))) continue;
        // Only the largest value within four bins either side counts (the padding reads 0).
        bool dominant = true;
        for (int k = std::max(b - 4, -kPad); k <= b + 4; ++k) {
            if (mag[k] > m) {
                dominant = false;
                break;
            }
        }
        if (!dominant) continue;
        // Parabola through the three values; its top, less the threshold over the background.
        const double delta = 0.5 * (static_cast<double>(a) - c) / (static_cast<double>(a) - 2.0 * m + c);
        const double v = a * delta * (delta - 1.0) / 2.0 - m * (delta + 1.0) * (delta - 1.0) +
                         c * delta * (delta + 1.0) / 2.0 - 1.2 * background_[static_cast<size_t>(b)];
        if (v > 0.0) {
            // Quarter-semitone bins to semitones; bin 0 (27.5 Hz) is pitch index -1.
            out.addPeak(static_cast<float>((b + delta) * 0.25 - 1.0), static_cast<float>(v * v), 100);
        }
    }
}

namespace {

// Pushes `count` samples starting at 500 Hz index `start` through the bank.
void pushRange(SampleStream& at500, int32_t start, int32_t count, std::vector<int32_t>& buffer, FilterBank& bank) {
    if (count <= 0) return;
    at500.read_range(buffer.data(), start, count);
    for (int32_t k = 0; k < count; ++k) bank.push(static_cast<float>(buffer[static_cast<size_t>(k)]));
}

}  // namespace

void runFrameLoop(SampleStream& at500, int32_t first, int32_t last, PeakFrames& out) {
    FilterBank bank;
    designBassBank(bank);
    const int count = bank.count();
    const int32_t maxHalf = bank.maxHalf();
    FramePeakPicker picker(count);
    std::vector<int32_t> buffer(static_cast<size_t>(std::max(maxHalf, kFrontEndHop)));
    out.step = kFrontEndStep;

    // Fill the longest window's first half so frame 0 is centred on sample first - 1.
    pushRange(at500, first, maxHalf, buffer, bank);

    const int64_t frames = (static_cast<int64_t>(last) - first) / kFrontEndHop + 1;
    if (frames > 0) out.frameStart.reserve(out.frameStart.size() + static_cast<size_t>(frames));
    StageProgress progress(frames);
    for (int64_t j = 0; j < frames; ++j) {
        if (j > 0)
            pushRange(at500, static_cast<int32_t>(first + maxHalf + kFrontEndHop * (j - 1)), kFrontEndHop, buffer,
                      bank);
        float* mag = picker.magnitudes();
        for (int i = 0; i < count; ++i) {
            const float re = bank.re(i), im = bank.im(i);
            mag[i] = std::sqrt(re * re + im * im);
        }
        picker.pickInto(out);
        progress.step(j + 1);
    }
}

int32_t frontEndFirst(int32_t start, int32_t sourceRate) {
    if (sourceRate <= 0) return 0;
    int64_t num = static_cast<int64_t>(kFrontEndRate) * start;
    int64_t q = num / sourceRate;
    if (num % sourceRate != 0 && num < 0) --q;  // floor
    return static_cast<int32_t>(q);
}

int32_t frontEndLast(int32_t end, int32_t sourceRate) {
    if (sourceRate <= 0) return 0;
    int64_t num = static_cast<int64_t>(kFrontEndRate) * end;
    int64_t q = num / sourceRate;
    if (num % sourceRate != 0 && num > 0) ++q;  // ceiling
    return static_cast<int32_t>(q);
}

void analyseLowRegisterStream(SampleStream& at500, int32_t first, int32_t last, PeakFrames& peaks,
                              PitchCurveSet& curves, NoteTrack& track) {
    runFrameLoop(at500, first, last, peaks);
    // The peaks stay while the curves are made from them: give back the room the
    // growing vector kept in reserve (up to half of it) before the curves take theirs.
    peaks.peaks.shrink_to_fit();
    buildBassNotes(peaks, curves, track);
}

}  // namespace kalderin
