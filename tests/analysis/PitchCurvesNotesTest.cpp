// Tuning offset and note making from pitch curves, on hand-built curve sets.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "analysis/CurveNotes.h"
#include "analysis/CurveTuning.h"
#include "analysis/NoteTrack.h"
#include "analysis/PitchCurves.h"

namespace kalderin {
namespace {

struct P {
    float pitch;
    float weight;
};

// A curve with one point per frame from startFrame on, ending after its last point.
PitchCurve* addCurve(PitchCurveSet& set, int32_t startFrame, const std::vector<P>& points) {
    PitchCurve* c = set.addCurve(startFrame, startFrame + static_cast<int32_t>(points.size()));
    for (size_t k = 0; k < points.size(); ++k) {
        auto p = std::make_unique<CurvePoint>();
        p->frame = startFrame + static_cast<int32_t>(k);
        p->curve = c;
        p->pitch = points[k].pitch;
        p->weight = points[k].weight;
        c->points.push_back(std::move(p));
    }
    return c;
}

const std::vector<int> kNoOffsets(100, 0);

// ---- estimateTuning ----

struct TuningCase {
    const char* name;
    std::vector<P> points;
    double expected;
};

class EstimateTuning : public ::testing::TestWithParam<TuningCase> {};

TEST_P(EstimateTuning, PicksTheOffsetWithTheSmallestWeightedRoundingError) {
    PitchCurveSet set;
    for (const P& p : GetParam().points) addCurve(set, 0, {p});
    EXPECT_DOUBLE_EQ(estimateTuning(set), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EstimateTuning,
    ::testing::Values(
        TuningCase{"EmptySetIsZero", {}, 0.0},
        // Every offset ties at 0: the first of the list (0.0) wins, not the lowest or highest.
        TuningCase{"AllTiedTakesFirstOfList", {{11.3f, 0.0f}, {12.6f, 0.0f}}, 0.0},
        TuningCase{"WholeSemitones", {{11.0f, 1.0f}, {20.0f, 2.0f}}, 0.0},
        TuningCase{"SharpByThreeTenths", {{11.3f, 1.0f}, {15.3f, 1.0f}}, 0.3},
        TuningCase{"FlatByThreeTenths", {{11.7f, 1.0f}}, -0.3},
        // Half a semitone: only -0.5 is offered, +0.5 is not in the list.
        TuningCase{"HalfSemitone", {{11.5f, 1.0f}}, -0.5},
        // -0.1 and +0.1 give the same smallest sum (0.6, mirrored around 11 and 11.5): -0.1
        // comes first in the list.
        TuningCase{"EqualSumsTakeTheEarlierOfTheList", {{11.1f, 1.0f}, {10.9f, 1.0f}, {11.5f, 1.0f}}, -0.1},
        // The heavy point decides against several light ones.
        TuningCase{"WeightDecides", {{11.2f, 10.0f}, {11.9f, 1.0f}, {13.9f, 1.0f}}, 0.2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EstimateTuning, SumsOverEveryPointOfEveryCurve) {
    PitchCurveSet set;
    addCurve(set, 0, {{11.0f, 1.0f}});
    // A second curve whose later points pull the estimate to +0.1.
    addCurve(set, 3, {{12.4f, 0.0f}, {12.1f, 5.0f}, {12.1f, 5.0f}});
    EXPECT_DOUBLE_EQ(estimateTuning(set), 0.1);
}

// ---- emitNotes ----

TEST(EmitNotes, StrongestCurveHasLevelZeroAndOthersAreRelativeToIt) {
    PitchCurveSet set;
    set.step = 441.0;
    addCurve(set, 3, {{11.0f, 1.0f}, {11.1f, 4.0f}, {10.9f, 2.0f}});
    addCurve(set, 10, {{20.0f, 4.0f * std::exp(-2.0f)}});
    NoteTrack track;
    emitNotes(0, 29, kNoOffsets, 0.0, set, track);
    ASSERT_EQ(track.notes().size(), 2u);
    const Note& a = *track.notes()[0];
    EXPECT_EQ(a.start, 3 * 441);
    EXPECT_EQ(a.end, 6 * 441);
    EXPECT_EQ(a.pitch, 11);
    EXPECT_EQ(a.level, 0);
    EXPECT_EQ(a.velocity(), 120);
    EXPECT_EQ(a.attr1, 0);
    EXPECT_EQ(a.attr2, 1);
    EXPECT_EQ(a.attr3, 1);
    const Note& b = *track.notes()[1];
    EXPECT_EQ(b.start, 10 * 441);
    EXPECT_EQ(b.pitch, 20);
    // Weights are powers: level = 500 ln(w / wmax).
    EXPECT_EQ(b.level, -1000);
}

struct PitchCase {
    const char* name;
    std::vector<P> points;
    double tuning;
    int expectedPitch;  // -100: no note
};

class EmitNotesPitch : public ::testing::TestWithParam<PitchCase> {};

TEST_P(EmitNotesPitch, WeightedMeanLessTuningRoundedAndKeptInRange) {
    PitchCurveSet set;
    set.step = 441.0;
    addCurve(set, 0, GetParam().points);
    NoteTrack track;
    emitNotes(0, 29, kNoOffsets, GetParam().tuning, set, track);
    if (GetParam().expectedPitch == -100) {
        EXPECT_TRUE(track.notes().empty());
    } else {
        ASSERT_EQ(track.notes().size(), 1u);
        EXPECT_EQ(track.notes()[0]->pitch, GetParam().expectedPitch);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EmitNotesPitch,
    ::testing::Values(
        // 28.5 Hz rounds to pitch index -1, below the range.
        PitchCase{"MeanMinus0p6IsOutOfRange", {{-0.6f, 1.0f}, {-0.6f, 1.0f}}, 0.0, -100},
        PitchCase{"LowestInRange", {{-0.4f, 1.0f}}, 0.0, 0},
        PitchCase{"HighestInRange", {{29.4f, 1.0f}}, 0.0, 29},
        PitchCase{"AboveRange", {{29.6f, 1.0f}}, 0.0, -100},
        // Mean of 10 (weight 3) and 12 (weight 1) is 10.5, which rounds up.
        PitchCase{"WeightedMean", {{10.0f, 3.0f}, {12.0f, 1.0f}}, 0.0, 11},
        PitchCase{"TuningIsSubtracted", {{11.45f, 1.0f}}, 0.4, 11},
        PitchCase{"NegativeTuningIsSubtracted", {{11.45f, 1.0f}}, -0.1, 12},
        // A zero-weight point counts only through the tiny bias, i.e. not at all here.
        PitchCase{"ZeroWeightPointIgnored", {{5.0f, 0.0f}, {20.0f, 1.0f}}, 0.0, 20}),
    [](const auto& info) { return std::string(info.param.name); });

struct LevelCase {
    const char* name;
    float weakWeight;  // the loudest curve has weight 1
    int offset;        // level offset of the weak note's pitch
    int expectedLevel; // 1: no note
};

class EmitNotesLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(EmitNotesLevel, LevelOffsetsClampAndVelocitySkip) {
    PitchCurveSet set;
    set.step = 441.0;
    addCurve(set, 0, {{5.0f, 1.0f}});
    addCurve(set, 0, {{7.0f, GetParam().weakWeight}});
    std::vector<int> offsets(100, 0);
    offsets[7] = GetParam().offset;
    NoteTrack track;
    emitNotes(0, 29, offsets, 0.0, set, track);
    ASSERT_GE(track.notes().size(), 1u);
    EXPECT_EQ(track.notes()[0]->level, 0);
    if (GetParam().expectedLevel == 1) {
        EXPECT_EQ(track.notes().size(), 1u);
    } else {
        ASSERT_EQ(track.notes().size(), 2u);
        EXPECT_EQ(track.notes()[1]->pitch, 7);
        EXPECT_EQ(track.notes()[1]->level, GetParam().expectedLevel);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EmitNotesLevel,
    ::testing::Values(
        // 500 ln(1e-4) = -4605: velocity 120 e^-4.605 = 1.2, kept.
        LevelCase{"QuietButAudible", 1e-4f, 0, -4605},
        // 500 ln(1e-5) = -5756: velocity 0.38 rounds to 0, no note.
        LevelCase{"VelocityZeroIsSkipped", 1e-5f, 0, 1},
        // 500 ln(2e-5) = -5410: velocity 120 e^-5.41 = 0.54 rounds to 1, kept.
        LevelCase{"VelocityOneIsKept", 2e-5f, 0, -5410},
        LevelCase{"OffsetAdded", 1e-5f, 1000, -4756},
        LevelCase{"ClampedAtTop", 1.0f, 40000, 32767},
        // Below e^-64 the level is -32000 before the offset (not 500 ln u = -35700).
        LevelCase{"FloorBeforeOffset", 1e-31f, 30000, -2000},
        LevelCase{"FloorIsSkippedWithoutOffset", 1e-31f, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EmitNotes, CurvesWithoutWeightMakeNoNotes) {
    PitchCurveSet set;
    set.step = 441.0;
    addCurve(set, 0, {{5.0f, 0.0f}, {5.0f, 0.0f}});
    addCurve(set, 4, {});
    NoteTrack track;
    emitNotes(0, 29, kNoOffsets, 0.0, set, track);
    EXPECT_TRUE(track.notes().empty());

    addCurve(set, 8, {{9.0f, 2.0f}});
    emitNotes(0, 29, kNoOffsets, 0.0, set, track);
    ASSERT_EQ(track.notes().size(), 1u);
    EXPECT_EQ(track.notes()[0]->pitch, 9);
}

struct SpanCase {
    const char* name;
    double step;
    int32_t startFrame;
    int32_t endFrame;
    int32_t expectedStart;
    int32_t expectedEnd;
};

class EmitNotesSpan : public ::testing::TestWithParam<SpanCase> {};

TEST_P(EmitNotesSpan, FramesBecomeSamplesThroughTheSetStep) {
    PitchCurveSet set;
    set.step = GetParam().step;
    PitchCurve* c = set.addCurve(GetParam().startFrame, GetParam().endFrame);
    auto p = std::make_unique<CurvePoint>();
    p->frame = GetParam().startFrame;
    p->curve = c;
    p->pitch = 12.0f;
    p->weight = 1.0f;
    c->points.push_back(std::move(p));
    NoteTrack track;
    emitNotes(0, 99, kNoOffsets, 0.0, set, track);
    ASSERT_EQ(track.notes().size(), 1u);
    EXPECT_EQ(track.notes()[0]->start, GetParam().expectedStart);
    EXPECT_EQ(track.notes()[0]->end, GetParam().expectedEnd);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EmitNotesSpan,
    ::testing::Values(SpanCase{"TwentyMsFrames", 441.0, 7, 30, 3087, 13230},
                      // One-point curves whose frames are sample positions.
                      SpanCase{"SamplePositions", 1.0, 123456, 123457, 123456, 123457},
                      SpanCase{"Rounded", 2.5, 3, 4, 8, 10},
                      SpanCase{"EmptySpanGetsOneSample", 0.1, 3, 4, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kalderin

// The tuning estimate adds its ten sums in one walk over the points: each sum must be
// exactly the one a walk of its own gives, so the chosen offset is the same, ties and
// near-ties included.
TEST(TuningEstimate, OneWalkChoosesWhatTenWalksChoose) {
    std::mt19937 rng(29);
    std::uniform_real_distribution<float> pitch(0.0f, 60.0f), weight(0.0f, 5.0f);
    std::uniform_int_distribution<int> tenth(0, 600);
    for (int set = 0; set < 200; ++set) {
        std::vector<std::pair<float, float>> points(static_cast<size_t>(1 + set % 50));
        for (auto& [p, w] : points) {
            // Pitches on tenths of a semitone on some sets, so offsets tie exactly.
            p = set % 2 ? static_cast<float>(tenth(rng)) / 10.0f : pitch(rng);
            w = set % 3 ? weight(rng) : 1.0f;
        }
        const double offsets[10] = {0.0, -0.1, 0.1, -0.2, 0.2, -0.3, 0.3, -0.4, 0.4, -0.5};
        double plainBest = 0.0, plainSum = 0.0;
        for (int k = 0; k < 10; ++k) {
            double sum = 0.0;
            for (const auto& [p, w] : points) {
                const double shifted = p - offsets[k];
                sum += w * std::fabs(std::floor(shifted + 0.5) - shifted);
            }
            if (k == 0 || sum < plainSum) {
                plainBest = offsets[k];
                plainSum = sum;
            }
        }
        const double fast = kalderin::tuningOf([&](auto visit) {
            for (const auto& [p, w] : points) visit(p, w);
        });
        ASSERT_EQ(fast, plainBest) << "set " << set;
    }
}
