#include "analysis/BeatPlacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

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

// Grid beats k at 10 + 100 k (k = 0..29 in 3000 hops) with chosen values.
struct AnchorCase {
    const char* name;
    std::vector<std::pair<int, float>> beatValues;  // grid beat, value; the others are `rest`
    float rest;
    int anchor;
};

class AnchorRuns : public ::testing::TestWithParam<AnchorCase> {};

TEST_P(AnchorRuns, CentreOfTheStrongestRunOfSeven) {
    std::vector<float> onset(3000, 0.0f);
    for (int k = 0; k < 30; ++k) onset[static_cast<size_t>(10 + 100 * k)] = GetParam().rest;
    for (auto [k, v] : GetParam().beatValues) onset[static_cast<size_t>(10 + 100 * k)] = v;
    EXPECT_EQ(findAnchorBeat(onset, 100.0, 10), GetParam().anchor);
}

INSTANTIATE_TEST_SUITE_P(
    BeatPlacement, AnchorRuns,
    ::testing::Values(
        // Seven beats of 1.8 (12.6) outweigh six of 2.0 (12): the anchor is beat 23.
        AnchorCase{"SevenBeatsNotSix",
                   {{3, 2.f}, {4, 2.f}, {5, 2.f}, {6, 2.f}, {7, 2.f}, {8, 2.f},
                    {20, 1.8f}, {21, 1.8f}, {22, 1.8f}, {23, 1.8f}, {24, 1.8f}, {25, 1.8f}, {26, 1.8f}},
                   0.0f, 2310},
        // The last run is beats 23..29 (sum 11); beats 24..29 alone (12) are no run of seven.
        AnchorCase{"TheLastRunEndsOnTheLastGridBeat",
                   {{23, -1.f}, {24, 2.f}, {25, 2.f}, {26, 2.f}, {27, 2.f}, {28, 2.f}, {29, 2.f}}, 1.0f, 2610}),
    [](const ::testing::TestParamInfo<AnchorCase>& info) { return std::string(info.param.name); });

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

// Period 100 (tolerance 10) from the anchor 500 over a curve of `length` hops that is 0
// but for a few values; the backward pass meets only silence and ends on a beat at 0.
struct PlacementCase {
    const char* name;
    size_t length;
    std::vector<std::pair<size_t, float>> values;
    std::vector<int32_t> forwardBeats;  // in hops
};

class PlacementEdges : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementEdges, PlacesTheExpectedBeats) {
    std::vector<float> onset(GetParam().length, 0.0f);
    for (auto [hop, value] : GetParam().values) onset[hop] = value;
    std::vector<int32_t> want = {500, 400, 300, 200, 100, 0};
    want.insert(want.end(), GetParam().forwardBeats.begin(), GetParam().forwardBeats.end());
    EXPECT_EQ(placeBeats(onset, 100.0, 500, 44.0), inSamples(want));
}

INSTANTIATE_TEST_SUITE_P(
    BeatPlacement, PlacementEdges,
    ::testing::Values(
        // 595 and 605 score alike in the window 590..610, so the coarse choice is 595; both are
        // local maxima of the same height in its refinement window 585..605, and the earlier
        // one is stored. A prediction landing exactly on the length (1095) still places a beat.
        PlacementCase{"EqualPeaksKeepTheEarliest", 1095, {{595, 1.0f}, {605, 1.0f}},
                      {595, 695, 795, 895, 995, 1095}},
        // 592 scores 0.6 + 0.6 with the value four beats on at 992, more than the 1.0 at 608;
        // the 0.5 five beats after 608 (1108) is not looked at.
        PlacementCase{"ScoresFiveBeatsAhead", 1150, {{592, 0.6f}, {608, 1.0f}, {992, 0.6f}, {1108, 0.5f}},
                      {592, 692, 792, 892, 992, 1092}},
        // The coarse window runs from a tenth of a period before the prediction to a tenth after
        // it, both ends included: only 590 (or 610) scores, from four beats on.
        PlacementCase{"CoarseWindowStartsATenthOfAPeriodBack", 1050, {{990, 1.0f}}, {590, 690, 790, 890, 990}},
        PlacementCase{"CoarseWindowEndsATenthOfAPeriodOn", 1060, {{1010, 1.0f}}, {610, 710, 810, 910, 1010}},
        // A two-hop plateau (603, 604) is no local maximum, so the coarse choice 600 stays.
        PlacementCase{"APlateauIsNoPeak", 1050, {{603, 1.0f}, {604, 1.0f}, {1000, 1.5f}}, {600, 700, 800, 900, 1000}},
        // The coarse choice 595 (helped by 995) puts the refinement window at 585..605: the taller
        // peak at its lower end, outside the coarse window, is stored.
        PlacementCase{"RefinementWindowStartsATenthOfAPeriodBack", 1050, {{585, 1.0f}, {595, 0.2f}, {995, 0.2f}},
                      {585, 695, 795, 895, 995}},
        // The same at the upper end: choice 605, window 595..615.
        PlacementCase{"RefinementWindowEndsATenthOfAPeriodOn", 1060, {{605, 0.2f}, {615, 1.0f}, {1005, 0.2f}},
                      {615, 705, 805, 905, 1005}},
        // One hop further out, 584 and 616 lie outside both windows.
        PlacementCase{"PeaksPastATenthOfAPeriodAreIgnored", 1060,
                      {{584, 1.0f}, {595, 0.2f}, {616, 1.0f}, {995, 0.2f}}, {595, 695, 795, 895, 995}}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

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
