#include "analysis/BeatPlacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace kalderin;

namespace {

// Spikes of height 1 every `period` hops from `phase` on.
std::vector<float> spikes(size_t length, int period, int phase) {
    std::vector<float> onset(length, 0.0f);
    for (size_t t = static_cast<size_t>(phase); t < length; t += static_cast<size_t>(period)) onset[t] = 1.0f;
    return onset;
}

std::vector<int32_t> inSamples(std::vector<int32_t> hops) {
    for (auto& h : hops) h *= 44;
    return hops;
}

TEST(BeatPlacementTest, PhaseIsTheOffsetOfTheStrongestGrid) {
    EXPECT_EQ(findBeatPhase(spikes(3000, 250, 37), 250.0), 37);
    // A weaker grid elsewhere does not win.
    std::vector<float> onset = spikes(3000, 250, 37);
    for (size_t t = 100; t < onset.size(); t += 250) onset[t] = 0.5f;
    EXPECT_EQ(findBeatPhase(onset, 250.0), 37);
}

TEST(BeatPlacementTest, PhaseFollowsAFractionalPeriod) {
    // Spikes at nearest(12 + 100.5 k): the grid of period 100.5 from 12 hits every one.
    std::vector<float> onset(2000, 0.0f);
    for (int k = 0; 12 + std::floor(100.5 * k + 0.5) < 2000; ++k)
        onset[static_cast<size_t>(12 + std::floor(100.5 * k + 0.5))] = 1.0f;
    EXPECT_EQ(findBeatPhase(onset, 100.5), 12);
}

struct PhaseEdgeCase {
    const char* name;
    std::vector<float> onset;
    double period;
    int expected;
};

class PhaseEdges : public ::testing::TestWithParam<PhaseEdgeCase> {};

TEST_P(PhaseEdges, FallBackToZero) {
    EXPECT_EQ(findBeatPhase(GetParam().onset, GetParam().period), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    BeatPlacement, PhaseEdges,
    ::testing::Values(PhaseEdgeCase{"Silence", std::vector<float>(1000, 0.0f), 100.0, 0},
                      PhaseEdgeCase{"NegativeCurve", std::vector<float>(1000, -1.0f), 100.0, 0},
                      PhaseEdgeCase{"PeriodLongerThanCurve", spikes(100, 50, 30), 100.0, 0},
                      PhaseEdgeCase{"EqualGridsTakeTheEarliest", spikes(1000, 50, 10), 100.0, 10}),
    [](const ::testing::TestParamInfo<PhaseEdgeCase>& info) { return std::string(info.param.name); });

TEST(BeatPlacementTest, AnchorIsTheCentreOfTheStrongestSevenBeats) {
    std::vector<float> onset = spikes(3000, 100, 10);
    for (int k = 20; k <= 26; ++k) onset[static_cast<size_t>(10 + 100 * k)] = 2.0f;
    EXPECT_EQ(findAnchorBeat(onset, 100.0, 10), 10 + 23 * 100);
}

TEST(BeatPlacementTest, EqualRunsKeepTheEarliestAnchor) {
    EXPECT_EQ(findAnchorBeat(spikes(3000, 100, 10), 100.0, 10), 10 + 3 * 100);
}

TEST(BeatPlacementTest, WithoutARunTheAnchorIsTheMiddleGridBeat) {
    // Silence: no run beats the record of 0, so the default stays: D = nearest(29.9) = 30 beats,
    // anchor 10 + nearest((30 / 2) * 100).
    EXPECT_EQ(findAnchorBeat(std::vector<float>(3000, 0.0f), 100.0, 10), 10 + 15 * 100);
    // Fewer than seven grid beats: 3 grid beats (D = 3) give 10 + 1 * 100.
    EXPECT_EQ(findAnchorBeat(spikes(300, 100, 10), 100.0, 10), 110);
    // No whole beat left after the phase.
    EXPECT_EQ(findAnchorBeat(std::vector<float>(140, 1.0f), 100.0, 120), 0);
}

TEST(BeatPlacementTest, PlacesAnchorThenBackwardThenForwardBeats) {
    std::vector<int32_t> beats = placeBeats(spikes(1000, 100, 10), 100.0, 510, 44.0);
    EXPECT_EQ(beats, inSamples({510, 410, 310, 210, 110, 10, 610, 710, 810, 910}));
}

TEST(BeatPlacementTest, StoresTheLocalPeakAndGoesOnFromTheGrid) {
    // One spike 8 hops late: it is stored where it is, and the beats after it stay on the grid.
    std::vector<float> onset = spikes(1000, 100, 10);
    onset[710] = 0.0f;
    onset[718] = 1.0f;
    std::vector<int32_t> beats = placeBeats(onset, 100.0, 510, 44.0);
    EXPECT_EQ(beats, inSamples({510, 410, 310, 210, 110, 10, 610, 718, 810, 910}));
}

TEST(BeatPlacementTest, TheNextPredictionStartsFromTheCoarseChoice) {
    // Period 100.5, tolerance 10.05. From the anchor 500 the five-beat score prefers 595
    // (it also hits 796), while the refinement stores the taller peak at 606. Predicting on
    // from 595 finds the peak at 690; from 606 the window (696..717) would miss it.
    std::vector<float> onset(1000, 0.0f);
    onset[595] = 1.0f;
    onset[606] = 2.0f;
    onset[690] = 3.0f;
    onset[796] = 1.5f;
    std::vector<int32_t> beats = placeBeats(onset, 100.5, 500, 44.0);
    EXPECT_EQ(beats, inSamples({500, 400, 300, 200, 100, 606, 690, 796, 897, 998}));
}

TEST(BeatPlacementTest, SilenceGivesThePredictedBeats) {
    std::vector<int32_t> beats = placeBeats(std::vector<float>(1000, 0.0f), 100.4, 300, 44.0);
    // Predictions from the previous choice: 199.6 -> 200, 99.6 -> 100, -0.4 ends; 400.4 -> 400 ...
    EXPECT_EQ(beats, inSamples({300, 200, 100, 400, 500, 600, 700, 800, 900}));
}

TEST(BeatPlacementTest, AFlatTopKeepsTheCoarseChoice) {
    // A plateau has no strict local maximum, so the refinement keeps the coarse choice,
    // the earliest position of the best five-beat score: the plateau's first hop.
    std::vector<float> onset(1000, 0.0f);
    for (int beat = 10; beat < 1000; beat += 100)
        for (int t = beat - 2; t <= beat + 2; ++t) onset[static_cast<size_t>(t)] = 1.0f;
    std::vector<int32_t> beats = placeBeats(onset, 100.0, 510, 44.0);
    EXPECT_EQ(beats, inSamples({510, 408, 308, 208, 108, 8, 608, 708, 808, 908}));
}

TEST(BeatPlacementTest, ShortPeriodsStillStepFromBeatToBeat) {
    // Period 1.5, tolerance 0.15, silence: every choice is the rounded prediction.
    // Backward from 5: 3.5 -> 4, 2.5 -> 3, 1.5 -> 2, 0.5 -> 1, -0.5 ends; forward:
    // 6.5 -> 7, 8.5 -> 9, 10.5 ends.
    EXPECT_EQ(placeBeats(std::vector<float>(10, 0.0f), 1.5, 5, 44.0), inSamples({5, 4, 3, 2, 1, 7, 9}));
}

TEST(BeatPlacementTest, APassEndsWhereItsChoiceCannotMoveOn) {
    // Period 1: the five-beat score of the anchor itself (which holds the only onset)
    // beats every other position in reach, in both directions.
    std::vector<float> onset(10, 0.0f);
    onset[5] = 1.0f;
    EXPECT_EQ(placeBeats(onset, 1.0, 5, 44.0), inSamples({5}));
    // With the onset at 2 the backward pass steps to 3 and 2 (both stored at the
    // peak, 2), then stays at 2 and ends; the silent forward pass runs to the end.
    onset[5] = 0.0f;
    onset[2] = 1.0f;
    EXPECT_EQ(placeBeats(onset, 1.0, 5, 44.0), inSamples({5, 2, 2, 6, 7, 8, 9, 10}));
}

TEST(BeatPlacementTest, UnusablePeriodsGiveNoGrid) {
    const std::vector<float> onset = spikes(1000, 100, 10);
    for (double period : {0.0, -3.0, std::nan("")})
        EXPECT_EQ(placeBeats(onset, period, 40, 44.0), inSamples({40})) << period;
    for (double period : {0.5, 0.0, -3.0, std::nan("")}) {
        EXPECT_EQ(findBeatPhase(onset, period), 0) << period;
        EXPECT_EQ(findAnchorBeat(onset, period, 10), 0) << period;
    }
}

}  // namespace
