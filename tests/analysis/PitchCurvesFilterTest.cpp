// Cutting curves at semitone changes and the filters that drop short, weak and
// dominated curves, on hand-built curve sets.
#include <gtest/gtest.h>

#include <vector>

#include "analysis/CurveFilters.h"
#include "analysis/PitchCurves.h"
#include "analysis/SemitoneCuts.h"

namespace kalderin {
namespace {

// A curve with points at the given frames; it ends one frame after its last point.
PitchCurve* addCurve(PitchCurveSet& set, const std::vector<int32_t>& frames, const std::vector<float>& pitches,
                     const std::vector<float>& weights) {
    PitchCurve* c = set.addCurve(frames.empty() ? 0 : frames.front(), frames.empty() ? 0 : frames.back() + 1);
    for (size_t k = 0; k < frames.size(); ++k) {
        auto p = std::make_unique<CurvePoint>();
        p->frame = frames[k];
        p->curve = c;
        p->pitch = pitches[k];
        p->weight = weights[k];
        c->points.push_back(std::move(p));
    }
    return c;
}

// A curve over consecutive frames from `start`, one point per pitch, all of one weight.
PitchCurve* addLine(PitchCurveSet& set, int32_t start, const std::vector<float>& pitches, float weight = 1.0f) {
    std::vector<int32_t> frames;
    for (size_t k = 0; k < pitches.size(); ++k) frames.push_back(start + static_cast<int32_t>(k));
    return addCurve(set, frames, pitches, std::vector<float>(pitches.size(), weight));
}

std::vector<float> repeat(std::initializer_list<std::pair<int, float>> runs) {
    std::vector<float> out;
    for (auto [n, pitch] : runs) out.insert(out.end(), static_cast<size_t>(n), pitch);
    return out;
}

struct Span {
    int32_t start;
    int32_t end;
    bool operator==(const Span&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Span& s) { return os << "[" << s.start << "," << s.end << ")"; }

// Curve spans in set order, after checking that every curve owns exactly its points.
std::vector<Span> spans(const PitchCurveSet& set) {
    std::vector<Span> out;
    for (const auto& c : set.curves()) {
        for (const auto& p : c->points) {
            EXPECT_EQ(p->curve, c.get());
            EXPECT_GE(p->frame, c->startFrame);
            EXPECT_LT(p->frame, c->endFrame);
        }
        if (!c->points.empty()) {
            EXPECT_EQ(c->points.front()->frame, c->startFrame);
        }
        out.push_back({c->startFrame, c->endFrame});
    }
    return out;
}

// ---- cutAtSemitones ----

struct CutCase {
    const char* name;
    std::vector<float> pitches;
    double tuning;
    std::vector<Span> pieces;
};

class CutAtSemitones : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutAtSemitones, ShortDetoursMergeBackLongOnesAreCut) {
    PitchCurveSet set;
    set.step = 441.0;
    addLine(set, 0, GetParam().pitches);
    cutAtSemitones(set, 100.0, GetParam().tuning);
    EXPECT_EQ(spans(set), GetParam().pieces);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CutAtSemitones,
    ::testing::Values(
        CutCase{"SixtyMsStepMergedBack", repeat({{10, 11.0f}, {3, 12.0f}, {10, 11.0f}}), 0.0, {{0, 23}}},
        CutCase{"FiveFramesMergedBack", repeat({{10, 11.0f}, {5, 12.0f}, {10, 11.0f}}), 0.0, {{0, 25}}},
        // Pieces are split off from the last one backwards, so they follow in reverse.
        CutCase{"SixFramesCut", repeat({{10, 11.0f}, {6, 12.0f}, {11, 11.0f}}), 0.0, {{0, 10}, {16, 27}, {10, 16}}},
        CutCase{"SeveralShortRunsAddUp", repeat({{10, 11.0f}, {2, 12.0f}, {3, 13.0f}, {10, 11.0f}}), 0.0, {{0, 25}}},
        CutCase{"SeveralShortRunsTooLong", repeat({{10, 11.0f}, {2, 12.0f}, {4, 13.0f}, {10, 11.0f}}), 0.0,
                {{0, 10}, {16, 26}, {12, 16}, {10, 12}}},
        CutCase{"SemitonesAfterTuning", repeat({{10, 11.45f}, {10, 11.56f}}), 0.0, {{0, 10}, {10, 20}}},
        CutCase{"TuningKeepsOneSemitone", repeat({{10, 11.45f}, {10, 11.56f}}), 0.1, {{0, 20}}},
        // Runs of 8 at 11 and at 12 tie for the largest; the earlier one merges first.
        CutCase{"LargestRunTieTakesTheEarlier", repeat({{8, 11.0f}, {3, 12.0f}, {2, 11.0f}, {8, 12.0f}}), 0.0,
                {{0, 13}, {13, 21}}},
        CutCase{"OneSemitoneNoCut", repeat({{12, 11.2f}}), 0.0, {{0, 12}}},
        CutCase{"ShortStartMergesIntoTheLongRun", repeat({{2, 11.0f}, {3, 12.0f}, {10, 11.0f}}), 0.0, {{0, 15}}},
        // The run of 10 at 11 is taken first and merges backward over the 3 at 12 into the 2 at
        // 11, before the 6 at 12 could merge forward over the 2 into the 3.
        CutCase{"LargestRunMergesBackwardFirst", repeat({{6, 12.0f}, {2, 11.0f}, {3, 12.0f}, {10, 11.0f}}), 0.0,
                {{0, 6}, {6, 21}}},
        // The same with exactly 5 frames passed on the way back: still merged.
        CutCase{"BackwardMergeOverFiveFrames", repeat({{6, 12.0f}, {2, 11.0f}, {5, 12.0f}, {10, 11.0f}}), 0.0,
                {{0, 6}, {6, 23}}},
        // Mirrored: the run of 10 merges forward over exactly 5 frames before the 6 at 12 can
        // merge backward over the 2 at 11.
        CutCase{"ForwardMergeOverFiveFrames", repeat({{10, 11.0f}, {5, 12.0f}, {2, 11.0f}, {6, 12.0f}}), 0.0,
                {{0, 17}, {17, 23}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CutAtSemitones, RunLengthsCountFramesNotPoints) {
    // The middle run has two points but spans six frames (10 and 15), more than the gap.
    std::vector<int32_t> frames;
    std::vector<float> pitches;
    for (int32_t f = 0; f < 10; ++f) frames.push_back(f), pitches.push_back(11.0f);
    frames.push_back(10), pitches.push_back(12.0f);
    frames.push_back(15), pitches.push_back(12.0f);
    for (int32_t f = 16; f < 26; ++f) frames.push_back(f), pitches.push_back(11.0f);
    PitchCurveSet set;
    set.step = 441.0;
    addCurve(set, frames, pitches, std::vector<float>(frames.size(), 1.0f));
    cutAtSemitones(set, 100.0, 0.0);
    EXPECT_EQ(spans(set), (std::vector<Span>{{0, 10}, {16, 26}, {10, 16}}));
}

TEST(CutAtSemitones, EmptyCurvesAndUnrelatedCurvesStay) {
    PitchCurveSet set;
    set.step = 441.0;
    set.addCurve(3, 9);
    addLine(set, 0, repeat({{7, 11.0f}, {7, 14.0f}}));
    addLine(set, 2, repeat({{4, 20.0f}}));
    cutAtSemitones(set, 100.0, 0.0);
    EXPECT_EQ(spans(set), (std::vector<Span>{{3, 9}, {0, 7}, {2, 6}, {7, 14}}));
    EXPECT_EQ(set.frameCount(), 14);
}

// ---- dropShortCurves ----

TEST(DropShortCurves, DropsCurvesShorterThanTheMinimumInFrames) {
    struct Row {
        double step;
        int32_t length;
        bool kept;
    };
    // 300 ms is 15 frames of 441 samples and nearest(7.5) = 8 frames of 882.
    for (Row row : {Row{441.0, 14, false}, Row{441.0, 15, true}, Row{882.0, 7, false}, Row{882.0, 8, true}}) {
        SCOPED_TRACE(testing::Message() << row.step << " " << row.length);
        PitchCurveSet set;
        set.step = row.step;
        set.addCurve(5, 5 + row.length);
        set.addCurve(0, 40);
        dropShortCurves(300.0, set);
        EXPECT_EQ(set.curves().size(), row.kept ? 2u : 1u);
        EXPECT_EQ(set.curves().back()->endFrame, 40);
    }
}

// ---- dropWeakCurves ----

struct WeakCase {
    const char* name;
    int loudFrame;  // -1: none
    int points;
    float weight;
    bool kept;
};

class DropWeakCurves : public ::testing::TestWithParam<WeakCase> {};

TEST_P(DropWeakCurves, CountsPointsAboveTheScaledLocalMaximumBackAndForward) {
    // 60 frames with one peak of weight 1, frame 50 without peaks, one loud frame of 400.
    PeakFrames peaks;
    peaks.step = 441.0;
    for (int j = 0; j < 60; ++j) {
        peaks.beginFrame();
        if (j != 50) peaks.addPeak(30.0f, j == GetParam().loudFrame ? 400.0f : 1.0f, 100);
    }
    PitchCurveSet set;
    set.step = 441.0;
    addLine(set, 20, std::vector<float>(static_cast<size_t>(GetParam().points), 11.0f), GetParam().weight);
    addLine(set, 48, std::vector<float>(10, 11.0f), 0.5f);  // reaches 0.25 everywhere it is
    // Windows of 200 ms (10 frames) and ratio 0.5 both ways: thresholds of 0.25 times the max.
    dropWeakCurves(200.0, 0.5, 200.0, 0.5, 100.0, peaks, set);
    ASSERT_GE(set.curves().size(), 1u);
    EXPECT_EQ(set.curves().back()->startFrame, 48);
    EXPECT_EQ(set.curves().size(), GetParam().kept ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DropWeakCurves,
    ::testing::Values(WeakCase{"NoLoudFrame", -1, 6, 99.0f, true},
                      // Frame 20 looks back to frame 10: one point misses, five are not enough.
                      WeakCase{"LoudTenFramesBefore", 10, 6, 99.0f, false},
                      WeakCase{"LoudElevenFramesBefore", 9, 6, 99.0f, true},
                      WeakCase{"LoudTenFramesAfter", 35, 6, 99.0f, false},
                      WeakCase{"LoudElevenFramesAfter", 36, 6, 99.0f, true},
                      WeakCase{"SixOfSevenReach", 10, 7, 99.0f, true},
                      // The ratio is squared: 0.25 * 400 = 100 is reached by 100.
                      WeakCase{"ThresholdIsReachedWhenEqual", 10, 6, 100.0f, true},
                      WeakCase{"FivePointsNeverEnough", -1, 5, 99.0f, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DropWeakCurvesFrameMaximum, IsTheLargestPeakWeightEvenBelowZero) {
    // Every peak weighs -1, so each frame's maximum is -1, not 0: with ratios of 1
    // the threshold is -1, which each point of the curve reaches.
    PeakFrames peaks;
    peaks.step = 441.0;
    for (int j = 0; j < 20; ++j) {
        peaks.beginFrame();
        peaks.addPeak(30.0f, -1.0f, 100);
        peaks.addPeak(31.0f, -2.0f, 100);
    }
    PitchCurveSet set;
    set.step = 441.0;
    addLine(set, 0, std::vector<float>(10, 30.0f), -1.0f);
    dropWeakCurves(200.0, 1.0, 200.0, 1.0, 100.0, peaks, set);
    EXPECT_EQ(set.curves().size(), 1u);
}

// ---- dropDominatedCurves ----

struct DominanceCase {
    const char* name;
    int aloneFrames;  // frames where the weaker line is the only one
    bool weakKept;
};

class DropDominatedCurves : public ::testing::TestWithParam<DominanceCase> {};

TEST_P(DropDominatedCurves, KeepsCurvesThatAreTheFrameMaximumForAFifthOfTheirWeight) {
    PitchCurveSet set;
    set.step = 441.0;
    addLine(set, 0, std::vector<float>(20, 11.0f), 10.0f);
    addLine(set, 0, std::vector<float>(static_cast<size_t>(20 + GetParam().aloneFrames), 18.0f), 1.0f);
    dropDominatedCurves(set, 20.0);
    ASSERT_GE(set.curves().size(), 1u);
    EXPECT_EQ(set.curves()[0]->points[0]->pitch, 11.0f);
    EXPECT_EQ(set.curves().size(), GetParam().weakKept ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, DropDominatedCurves,
                         ::testing::Values(DominanceCase{"NeverOnTop", 0, false},
                                           DominanceCase{"OnTopForFourOfTwentyFour", 4, false},
                                           DominanceCase{"OnTopForFiveOfTwentyFive", 5, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DropDominatedCurves, FrameMaximaAreTakenBeforeAnythingIsDeleted) {
    PitchCurveSet set;
    set.step = 441.0;
    addLine(set, 0, std::vector<float>(17, 30.0f), 10.0f);  // Z, frames 0..16
    addLine(set, 0, std::vector<float>(20, 20.0f), 5.0f);   // X: on top in 3 of 20 frames, dropped
    // Y: under Z, then under X in frames 17..19, alone in frame 20. Were X deleted first,
    // Y would be on top in 4 of 11 frames and stay.
    addLine(set, 10, std::vector<float>(11, 10.0f), 1.0f);
    dropDominatedCurves(set, 20.0);
    ASSERT_EQ(set.curves().size(), 1u);
    EXPECT_EQ(set.curves()[0]->points[0]->pitch, 30.0f);
}

TEST(DropDominatedCurves, CurvesWithoutWeightAreDroppedEqualTopsBothCount) {
    PitchCurveSet set;
    set.step = 441.0;
    addLine(set, 0, std::vector<float>(10, 11.0f), 0.0f);
    addLine(set, 20, std::vector<float>(10, 12.0f), 2.0f);
    addLine(set, 20, std::vector<float>(10, 19.0f), 2.0f);
    dropDominatedCurves(set, 20.0);
    EXPECT_EQ(spans(set), (std::vector<Span>{{20, 30}, {20, 30}}));
}

}  // namespace
}  // namespace kalderin
