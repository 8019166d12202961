// The front end's frame loop and peak picking: peaks against the local median,
// frame timing, and progress and cancellation per frame.
#include <gtest/gtest.h>

#include "tests/support/ProgressProbe.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <vector>

#include "analysis/FrontEnd.h"
#include "analysis/WideLanes.h"
#include "api/ProgressState.h"
#include "tests/support/TestFiles.h"

namespace kalderin {
namespace {

const double kPiForTest = 3.14159265358979323846;

// ---- peak picking on one frame of magnitudes ----

struct Spike {
    int bin;
    float value;
};
struct Expected {
    double pitch;
    double weight;
};
struct PickCase {
    const char* name;
    float base;
    std::vector<Spike> spikes;
    std::vector<Expected> peaks;
};

class FramePeaks : public ::testing::TestWithParam<PickCase> {};

TEST_P(FramePeaks, PeaksAboveTheLocalMedian) {
    const PickCase& pc = GetParam();
    // A picker over 120 bins; with these cases a peak at bin b gets pitch (b − 4)/4 (bin 60 gives
    // 14, bin 2 gives −0.5) and weight (top − 1.2 × median)², e.g. 8.8² for a spike of 10 on a
    // base of 1.
    FramePeakPicker picker(120);
    float* mag = picker.magnitudes();
    std::fill(mag, mag + 120, pc.base);
    for (const Spike& s : pc.spikes) mag[s.bin] = s.value;
    PeakFrames out;
    // This peak comes before any frame, so the asserts below check that pickInto appends a frame
    // after it rather than clearing the container, and that the new frame starts at index 1.
    out.addPeak(50.0f, 1.0f, 7);  // an earlier frame's peak stays where it is
    picker.pickInto(out);
    ASSERT_EQ(out.frameCount(), 1);
    EXPECT_EQ(out.frameStart[0], 1);
    ASSERT_EQ(out.peakCount(0), static_cast<int32_t>(pc.peaks.size()));
    for (size_t k = 0; k < pc.peaks.size(); ++k) {
        // Frame 0 begins at index 1, after the earlier peak, so its k-th peak is peaks[1 + k].
        const SpectralPeak& p = out.peaks[1 + k];
        EXPECT_NEAR(p.pitch, pc.peaks[k].pitch, 1e-5) << k;
        EXPECT_NEAR(p.weight, pc.peaks[k].weight, 1e-5 * pc.peaks[k].weight) << k;
        EXPECT_EQ(p.level, 100);
        EXPECT_FALSE(p.link);
    }
}

// Parabolic case worked through: neighbours 2, 4, 3 give delta 0.5 × (3 − 2) / (2 × 4 − 2 − 3) =
// 1/6, so pitch is (60 + 1/6 − 4)/4 = 14.0416667 and the top is 4 + (3 − 2)/4 × 1/6 = 4.0416667.
INSTANTIATE_TEST_SUITE_P(
    Cases, FramePeaks,
    ::testing::Values(
        PickCase{"FlatSpectrumHasNoPeaks", 1.0f, {}, {}},
        // delta = 1/6; parabola top 4.041667, less 1.2 times the median 1.
        PickCase{"ParabolicRefinement", 1.0f, {{59, 2.0f}, {60, 4.0f}, {61, 3.0f}}, {{14.0416667, 2.8416667 * 2.8416667}}},
        PickCase{"BinOneIsNeverACandidate", 1.0f, {{1, 10.0f}}, {}},
        PickCase{"LastBinIsNeverACandidate", 1.0f, {{119, 10.0f}}, {}},
        // Bins 2 and count-2 are tested; outside the bank the median window reads 0.
        PickCase{"BinTwo", 1.0f, {{2, 10.0f}}, {{-0.5, 8.8 * 8.8}}},
        PickCase{"SecondToLastBin", 1.0f, {{118, 10.0f}}, {{28.5, 8.8 * 8.8}}},
        PickCase{"LargerValueWithinFourBinsWins", 1.0f, {{50, 10.0f}, {54, 11.0f}}, {{12.5, 9.8 * 9.8}}},
        PickCase{"FiveBinsApartBothCount", 1.0f, {{50, 10.0f}, {55, 11.0f}}, {{11.5, 8.8 * 8.8}, {12.75, 9.8 * 9.8}}},
        PickCase{"EqualValuesWithinFourBothCount", 1.0f, {{50, 10.0f}, {53, 10.0f}}, {{11.5, 8.8 * 8.8}, {12.25, 8.8 * 8.8}}},
        PickCase{"JustBelowThreshold", 10.0f, {{60, 11.9f}}, {}},
        PickCase{"JustAboveThreshold", 10.0f, {{60, 12.1f}}, {{14.0, (static_cast<double>(12.1f) - 12.0) * (static_cast<double>(12.1f) - 12.0)}}},
        // A plateau of 9 bins at 5 makes the median of 17 equal 5: the top (5.9) is below 1.2 times 5.
        PickCase{"WidePlateauRaisesTheMedian", 1.0f,
                 {{56, 5.0f}, {57, 5.0f}, {58, 5.0f}, {59, 5.0f}, {60, 5.9f}, {61, 5.0f}, {62, 5.0f}, {63, 5.0f}, {64, 5.0f}},
                 {}},
        // 8 bins: the median is still 1.
        PickCase{"NarrowerPlateauKeepsTheMedian", 1.0f,
                 {{57, 5.0f}, {58, 5.0f}, {59, 5.0f}, {60, 5.9f}, {61, 5.0f}, {62, 5.0f}, {63, 5.0f}, {64, 5.0f}},
                 {{14.0, (static_cast<double>(5.9f) - 1.2) * (static_cast<double>(5.9f) - 1.2)}}}),
    [](const auto& info) { return std::string(info.param.name); });

// TearDown sets the global flag back to true, so a run with the AVX variant barred does not carry
// over into later tests.
class FramePeaksBackground : public ::testing::TestWithParam<bool> {
protected:
    // The picker may take its AVX variant (where the processor has it) or not.
    void SetUp() override { avxVariantsAllowed = GetParam(); }
    void TearDown() override { avxVariantsAllowed = true; }
};

// The picker's background is checked against a brute-force median on 300 frames, cycling through
// three value mixes: seed >> 28 gives 16 levels, seed >> 31 gives only 0 and 1, and the third
// gives fine fractions.
TEST_P(FramePeaksBackground, IsTheMedianOfSeventeenWithZerosOutside) {
    FramePeakPicker picker(120);
    uint32_t seed = 7;
    for (int frame = 0; frame < 300; ++frame) {
        float* mag = picker.magnitudes();
        for (int i = 0; i < 120; ++i) {
            seed = seed * 1664525u + 1013904223u;
            // Few distinct values on some frames, so equal values are common.
            mag[i] = frame % 3 == 1   ? static_cast<float>(seed >> 28)
                     : frame % 3 == 2 ? static_cast<float>(seed >> 31)
                                      : static_cast<float>(seed >> 8) / 65536.0f;
        }
        // The frame is copied before pickInto, so the reference median is built from the values
        // the picker was given.
        std::vector<float> copy(mag, mag + 120);
        PeakFrames out;
        picker.pickInto(out);
        for (int i = 0; i < 120; ++i) {
            float window[17];
            for (int k = 0; k < 17; ++k) {
                // Positions outside 0..119 count as 0; bin 0's window, for example, holds 8 zeros
                // and bins 0..8.
                int at = i - 8 + k;
                window[k] = at < 0 || at >= 120 ? 0.0f : copy[static_cast<size_t>(at)];
            }
            // After sorting, element 8 is the 9th smallest of 17, the median.
            std::sort(window, window + 17);
            ASSERT_EQ(picker.background()[static_cast<size_t>(i)], window[8]) << "frame " << frame << " bin " << i;
        }
    }
}

// Every one of the 2^17 windows of zeros and ones, as consecutive frames slide along a
// sequence that holds each of them once: right for all of these, the median is right
// for any ordered values.
TEST_P(FramePeaksBackground, IsRightForEveryWindowOfZerosAndOnes) {
    constexpr int kBits = 17;
    // A de Bruijn sequence of order 17 (every 17-bit pattern once, cyclically).
    std::vector<int> a(2 * kBits, 0), sequence;
    // Recursive Lyndon-word construction over the alphabet {0, 1}: each Lyndon word whose length p
    // divides 17 is appended, and their concatenation is the de Bruijn sequence.
    std::function<void(int, int)> build = [&](int t, int p) {
        if (t > kBits) {
            if (kBits % p == 0)
                for (int j = 1; j <= p; ++j) sequence.push_back(a[static_cast<size_t>(j)]);
            return;
        }
        a[static_cast<size_t>(t)] = a[static_cast<size_t>(t - p)];
        build(t + 1, p);
        for (int v = a[static_cast<size_t>(t - p)] + 1; v < 2; ++v) {
            a[static_cast<size_t>(t)] = v;
            build(t + 1, t);
        }
    };
    build(1, 1);
    // 2^17 = 131072 symbols, one per 17-bit pattern.
    ASSERT_EQ(sequence.size(), size_t{1} << kBits);
    // Appending the first 16 symbols unrolls the cycle, so every pattern, including those that
    // wrap, appears as a contiguous run of 17.
    sequence.insert(sequence.end(), sequence.begin(), sequence.begin() + kBits - 1);

    FramePeakPicker picker(120);
    std::vector<bool> seen(size_t{1} << kBits, false);
    // Bins 8..111 of a frame have all 17 of their window inside it; frames step by 104.
    for (size_t start = 0; start + kBits <= sequence.size(); start += 104) {
        float* mag = picker.magnitudes();
        for (int i = 0; i < 120; ++i)
            mag[i] = start + static_cast<size_t>(i) < sequence.size() ? static_cast<float>(sequence[start + static_cast<size_t>(i)]) : 0.0f;
        PeakFrames out;
        picker.pickInto(out);
        // start + i + 9 <= size keeps the window's last element, at index start + i + 8, inside
        // the sequence.
        for (int i = 8; i < 112 && start + static_cast<size_t>(i) + 9 <= sequence.size(); ++i) {
            int ones = 0;
            size_t pattern = 0;
            for (int k = -8; k <= 8; ++k) {
                const int bit = sequence[start + static_cast<size_t>(i + k)];
                ones += bit;
                // The pattern is read with the leftmost element as the top bit, so each window
                // maps to one index in 0..131071.
                pattern = pattern << 1 | static_cast<size_t>(bit);
            }
            seen[pattern] = true;
            // The median of 17 zeros and ones is 1 exactly when at least 9 of them are ones.
            ASSERT_EQ(picker.background()[static_cast<size_t>(i)], ones >= 9 ? 1.0f : 0.0f) << "pattern " << pattern;
        }
    }
    // All 131072 patterns must have been checked.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 1 << kBits);
}

INSTANTIATE_TEST_SUITE_P(FramePeaks, FramePeaksBackground, ::testing::Bool());

// ---- the frame loop ----

// Saves and restores the engine's progress and cancel state around a test.
using EngineStateGuard = testsupport::ProgressProbe;

using FrameLoop = EngineStateGuard;

// A pure tone already at the front-end rate, so the frame loop can be fed without resampling.
MemorySampleStream toneAt500(double hz, double seconds, double amp) {
    return MemorySampleStream(testsupport::sine(hz, seconds, kFrontEndRate, amp), kFrontEndRate);
}

// 2 s at 500 Hz is 1000 samples, giving 1000/10 + 1 = 101 frames; a step of 441 is 10 samples at
// 500 Hz expressed at 22050 Hz (10 × 22050/500).
TEST_F(FrameLoop, SteadyFiftyFiveHertzPeaksAtPitchElevenWithSteadyWeight) {
    MemorySampleStream tone = toneAt500(55.0, 2.0, 10000.0);
    PeakFrames frames;
    runFrameLoop(tone, 0, tone.length(), frames);
    EXPECT_EQ(frames.step, 441.0);
    ASSERT_EQ(frames.frameCount(), 101);

    // Frames 22..79 see a full longest window (420 samples) of tone.
    float lo = 0.0f, hi = 0.0f;
    for (int j = 22; j <= 79; ++j) {
        SCOPED_TRACE(j);
        // top tracks the heaviest peak of the frame; when it is replaced, the old top falls into
        // second, so second ends as the runner-up.
        const SpectralPeak* top = nullptr;
        float second = 0.0f;
        for (int k = frames.frameStart[j]; k < frames.frameStart[j] + frames.peakCount(j); ++k) {
            const SpectralPeak& p = frames.peaks[static_cast<size_t>(k)];
            if (!top || p.weight > top->weight) {
                if (top) second = std::max(second, top->weight);
                top = &p;
            } else {
                second = std::max(second, p.weight);
            }
        }
        ASSERT_NE(top, nullptr);
        EXPECT_NEAR(top->pitch, 11.0, 0.01);
        EXPECT_GT(top->weight, 1e6f * second);
        lo = j == 22 ? top->weight : std::min(lo, top->weight);
        hi = j == 22 ? top->weight : std::max(hi, top->weight);
    }
    // The top weight may vary by less than one part in 10^4 across these frames.
    EXPECT_LT((hi - lo) / hi, 1e-4);
}

// With pitch (bin − 4)/4, bin 0 at 27.5 Hz sits at pitch −1; the test requires every picked peak
// to lie above pitch 1, i.e. above bin 8.
TEST_F(FrameLoop, TwentySevenHertzGivesNoPeakNearItsPitch) {
    MemorySampleStream low = toneAt500(27.5, 2.0, 10000.0);
    PeakFrames frames;
    runFrameLoop(low, 0, low.length(), frames);
    for (const SpectralPeak& p : frames.peaks) EXPECT_GT(p.pitch, 1.0f);
    // Only side-lobe peaks of negligible weight (the 55 Hz tone of the same amplitude gives ~1e7).
    EXPECT_LT(frames.maxWeight, 10.0f);
}

TEST_F(FrameLoop, FrameJIsCentredOnSampleFirstPlusTenJMinusOne) {
    // A short tone burst, symmetric about 500 Hz sample `centre`.
    for (int32_t first : {0, 100, -37}) {
        SCOPED_TRACE(first);
        // Frame 50 should centre on first + 499, e.g. sample 599 when first is 100.
        const int32_t centre = first + 10 * 50 - 1;
        std::vector<int16_t> s(1200, 0);
        for (int t = -60; t <= 60; ++t) {
            // A raised-cosine envelope over ±60 samples makes the burst symmetric, so its weight
            // peaks at the frame centred on it.
            double envelope = 0.5 + 0.5 * std::cos(kPiForTest * t / 61.0);
            if (centre + t >= 0)
                s[static_cast<size_t>(centre + t)] =
                    static_cast<int16_t>(std::lround(8000.0 * envelope * std::cos(2 * kPiForTest * 55.0 * t / 500.0)));
        }
        MemorySampleStream burst(s, kFrontEndRate);
        PeakFrames frames;
        // A range of 1000 samples gives 101 frames, so frame 50 is the middle one.
        runFrameLoop(burst, first, first + 1000, frames);
        int bestFrame = -1;
        float best = 0.0f;
        for (int j = 0; j < frames.frameCount(); ++j)
            for (int k = frames.frameStart[j]; k < frames.frameStart[j] + frames.peakCount(j); ++k)
                if (std::fabs(frames.peaks[static_cast<size_t>(k)].pitch - 11.0f) < 0.5f &&
                    frames.peaks[static_cast<size_t>(k)].weight > best) {
                    best = frames.peaks[static_cast<size_t>(k)].weight;
                    bestFrame = j;
                }
        EXPECT_EQ(bestFrame, 50);
    }
}

struct FrameCountCase {
    int32_t first;
    int32_t last;
    int32_t frames;
};

class FrameLoopCount : public EngineStateGuard, public ::testing::WithParamInterface<FrameCountCase> {};

// The frame count is (last − first)/10 + 1 in integer division: 0..9 gives 1, 0..10 gives 2,
// 3..1003 gives 101, 0..300 gives 31. Silence yields no peaks, yet each frame still gets a start
// entry, all 0.
TEST_P(FrameLoopCount, OneFrameEveryTenSamplesPlusOneAndAnEntryPerFrame) {
    MemorySampleStream silence(std::vector<int16_t>(300, 0), kFrontEndRate);
    PeakFrames frames;
    runFrameLoop(silence, GetParam().first, GetParam().last, frames);
    EXPECT_EQ(frames.frameCount(), GetParam().frames);
    EXPECT_TRUE(frames.peaks.empty());
    for (int32_t s : frames.frameStart) EXPECT_EQ(s, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameLoopCount,
                         ::testing::Values(FrameCountCase{0, 0, 1}, FrameCountCase{0, 9, 1}, FrameCountCase{0, 10, 2},
                                           FrameCountCase{3, 1003, 101}, FrameCountCase{0, 300, 31}));

// first and last are the floor and ceiling of sample × 500/22050: 45 maps to 1.02 and so to 1 and
// 2, and −45 to −2 and −1. In the last row, sample × 500 exceeds the int32 range while the result,
// 48695774.3, does not.
TEST(FrontEndRange, SourceRateRangeBecomesFloorAndCeilingAt500Hz) {
    struct Row {
        int32_t sample;
        int32_t first;
        int32_t last;
    };
    for (Row row : {Row{0, 0, 0}, Row{1, 0, 1}, Row{44, 0, 1}, Row{45, 1, 2}, Row{22050, 500, 500},
                    Row{22051, 500, 501}, Row{-1, -1, 0}, Row{-45, -2, -1}, Row{2147483647, 48695774, 48695775}}) {
        SCOPED_TRACE(row.sample);
        EXPECT_EQ(frontEndFirst(row.sample, 22050), row.first);
        EXPECT_EQ(frontEndLast(row.sample, 22050), row.last);
    }
}

// The 200 samples give 21 frames; check j sees 7 + 50 × (j + 1)/21 in integer division (9 for j =
// 0), and the counter ends at 7 + 50 = 57.
TEST_F(FrameLoop, CounterMovesByTheStageWeightOneStepPerFrame) {
    progress().progressCounter = 7;
    progress().stageWeight = 50;
    progress().cancelCheck = &recordingCheck;
    MemorySampleStream silence(std::vector<int16_t>(200, 0), kFrontEndRate);
    PeakFrames frames;
    runFrameLoop(silence, 0, 200, frames);  // 21 frames
    ASSERT_EQ(calls().size(), 21u);
    for (size_t j = 0; j < calls().size(); ++j) EXPECT_EQ(calls()[j], 7 + 50 * static_cast<int32_t>(j + 1) / 21) << j;
    EXPECT_EQ(progress().progressCounter.load(), 57);
}

// A 1 s tone gives 51 frames; the 10th check cancels, so 10 frames are kept and the counter stands
// at 50 × 10/51 = 9.
TEST_F(FrameLoop, CancelStopsAfterTheFrameItWasRequestedIn) {
    progress().progressCounter = 0;
    progress().stageWeight = 50;
    progress().cancelCheck = &recordingCheck;
    cancelAt() = 10;
    MemorySampleStream tone = toneAt500(55.0, 1.0, 5000.0);
    PeakFrames frames;
    try {
        runFrameLoop(tone, 0, tone.length(), frames);
        FAIL() << "no cancellation";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The operation was canceled by user.");
    }
    EXPECT_EQ(calls().size(), 10u);
    EXPECT_EQ(frames.frameCount(), 10);
    EXPECT_EQ(progress().progressCounter.load(), 50 * 10 / 51);
}

}  // namespace
}  // namespace kalderin
