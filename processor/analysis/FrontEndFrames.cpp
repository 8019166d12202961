// The front end's core on a 500 Hz stream: bank magnitudes every 10 samples, the
// peaks above the local median of the spectrum, and the range conversion.
#include <algorithm>
#include <cmath>

#include "analysis/FrontEnd.h"
#include "api/StageProgress.h"

namespace kalderin {

int bassBankBinCount() {
    return static_cast<int>(std::ceil(48.0 * std::log2(5.454545454545454))) + 2;
}

void designBassBank(FilterBank& bank) {
    bank.design(kFrontEndRate, bassBankBinCount(), 27.5, 0.25, 1.0);
}

FramePeakPicker::FramePeakPicker(int count)
    : count_(std::max(count, 0)),
      padded_(static_cast<size_t>(count_ + 2 * kPad), 0.0f),
      background_(static_cast<size_t>(count_), 0.0f) {}

void FramePeakPicker::pickInto(PeakFrames& out) {
    out.beginFrame();
    const float* mag = magnitudes();
    const int n = count_;

    // Background: median of the 17 magnitudes around each bin (zeros beyond the bank),
    // kept as a sorted window that slides one bin at a time.
    constexpr int kWindow = 2 * kPad + 1;
    float sorted[kWindow];
    const float* padded = padded_.data();
    auto resort = [&](int i) {
        for (int k = 0; k < kWindow; ++k) {  // insertion sort: safe whatever the values
            const float v = padded[i + k];
            int r = k;
            for (; r > 0 && sorted[r - 1] > v; --r) sorted[r] = sorted[r - 1];
            sorted[r] = v;
        }
    };
    for (int i = 0; i < n; ++i) {
        if (i == 0) {
            resort(0);
        } else {
            const float leaving = padded[i - 1], entering = padded[i + kWindow - 1];
            int r = 0;
            while (r < kWindow && !(sorted[r] == leaving)) ++r;
            if (r == kWindow) {
                resort(i);  // only when the values are not ordinary numbers
            } else {
                // Close the gap at r, then insert the new value in order.
                for (; r + 1 < kWindow && sorted[r + 1] < entering; ++r) sorted[r] = sorted[r + 1];
                for (; r > 0 && sorted[r - 1] > entering; --r) sorted[r] = sorted[r - 1];
                sorted[r] = entering;
            }
        }
        background_[static_cast<size_t>(i)] = sorted[kPad];
    }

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
