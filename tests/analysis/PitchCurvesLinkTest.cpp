// Linking spectral peaks into pitch curves: the tolerance ladder, closest-first
// matching with its tie rules, look-back, progress and cancellation.
#include <gtest/gtest.h>

#include "tests/support/ProgressProbe.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "analysis/PeakLinking.h"
#include "analysis/PitchCurves.h"
#include "api/ProgressState.h"

namespace kalderin {
namespace {

// An empty subclass of PeakLink, so the test can hang a distinct link object on a peak and check
// that the curve point ends up holding that same object.
class Marker : public PeakLink {};

// Frames of (pitch, weight) peaks at 20 ms steps.
PeakFrames framesOf(const std::vector<std::vector<std::pair<float, float>>>& frames) {
    PeakFrames out;
    out.step = 441.0;
    for (const auto& frame : frames) {
        out.beginFrame();
        for (auto [pitch, weight] : frame) out.addPeak(pitch, weight, 100);
    }
    return out;
}

// The pitches of each curve, in set order.
std::vector<std::vector<float>> curvePitches(const PitchCurveSet& set) {
    std::vector<std::vector<float>> out;
    for (const auto& c : set.curves()) {
        out.emplace_back();
        for (const auto& p : c->points) out.back().push_back(p->pitch);
    }
    return out;
}

TEST(LinkTolerance, SinglePrecisionLimits) {
    // 0.04 semitone per ms over a 20 ms frame, in single precision.
    EXPECT_EQ(curveJumpLimit(441.0, 0.04), std::nextafter(0.8f, 0.0f));
    // The same limit written as a literal, so the exact single-precision value is pinned and not
    // only its relation to 0.8.
    EXPECT_EQ(curveJumpLimit(441.0, 0.04), 0.79999995f);
    struct Row {
        float maxDistance;
        float tolerance;
    };
    // Each row expects the largest rung of the tolerance ladder that does not exceed maxDistance,
    // or 0 when none fits: 0.79999995 falls to 0.70000005, while 0.80000007, itself a rung, is
    // kept; 0.7 gives 0.6 because that rung lies just above 0.7; 0.05, negatives and NaN give 0.
    for (Row row : {Row{0.79999995f, 0.70000005f}, Row{0.80000007f, 0.80000007f}, Row{0.7f, 0.6f},
                    Row{0.05f, 0.0f}, Row{0.0f, 0.0f}, Row{-1.0f, 0.0f},
                    Row{std::numeric_limits<float>::quiet_NaN(), 0.0f}, Row{1.5999999f, 1.5000002f}}) {
        SCOPED_TRACE(row.maxDistance);
        EXPECT_EQ(linkTolerance(row.maxDistance), row.tolerance);
    }
}

// `to` is the pitch of the single peak in the second frame; `curves` is 1 when it links to the
// first peak at 11 and 2 when it starts its own curve.
struct JumpCase {
    const char* name;
    float to;
    size_t curves;
};

class LinkJump : public ::testing::TestWithParam<JumpCase> {};

// The jump limit of 0.79999995 maps to a tolerance of 0.70000005, so a jump of 0.70 either way
// links and 0.71 does not.
TEST_P(LinkJump, JumpsUpToSevenTenthsLink) {
    PeakFrames frames = framesOf({{{11.0f, 1.0f}}, {{GetParam().to, 1.0f}}});
    PitchCurveSet set;
    linkPeaks(frames, 0.04, 20.0, set);
    EXPECT_EQ(set.curves().size(), GetParam().curves);
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkJump,
                         ::testing::Values(JumpCase{"Up0p65", 11.65f, 1}, JumpCase{"Up0p70", 11.7f, 1},
                                           JumpCase{"Down0p70", 10.3f, 1}, JumpCase{"Up0p71", 11.71f, 2},
                                           JumpCase{"Up0p75", 11.75f, 2}, JumpCase{"Down0p75", 10.25f, 2},
                                           JumpCase{"Up0p79", 11.79f, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LinkPeaks, CurvesCarryFramesSpansAndThePeakData) {
    // Frame 1 holds two peaks and frame 2 none, so the third curve tests that a 20 ms look-back
    // bridges no empty frame.
    PeakFrames frames = framesOf({{{11.0f, 2.0f}}, {{11.2f, 3.0f}, {20.0f, 1.0f}}, {}, {{11.1f, 4.0f}}});
    frames.peaks[0].level = 60;
    frames.peaks[0].link = makeT<Marker>();
    PitchCurveSet set;
    set.addCurve(0, 99);  // cleared first
    linkPeaks(frames, 0.04, 20.0, set);
    EXPECT_EQ(set.step, 441.0);
    // Three curves: 11.0 to 11.2, then 20.0 alone, then 11.1 alone, because frame 2 is empty and
    // only the previous frame is searched.
    ASSERT_EQ(set.curves().size(), 3u);

    const PitchCurve& a = *set.curves()[0];
    EXPECT_EQ(a.startFrame, 0);
    // The end is one past the frame of the last point, here frame 1.
    EXPECT_EQ(a.endFrame, 2);
    ASSERT_EQ(a.points.size(), 2u);
    EXPECT_EQ(a.points[0]->frame, 0);
    EXPECT_EQ(a.points[0]->weight, 2.0f);
    EXPECT_EQ(a.points[0]->level, 60);
    // The point holds the very link object of its peak, compared by address.
    EXPECT_EQ(a.points[0]->link.get(), frames.peaks[0].link.get());
    EXPECT_EQ(a.points[1]->frame, 1);
    EXPECT_EQ(a.points[1]->curve, &a);
    EXPECT_EQ(a.owner, &set);

    // The 20.0 peak starts a curve; after the empty frame 11.1 starts another.
    EXPECT_EQ(set.curves()[1]->startFrame, 1);
    EXPECT_EQ(set.curves()[1]->endFrame, 2);
    EXPECT_EQ(set.curves()[2]->startFrame, 3);
    EXPECT_EQ(set.curves()[2]->endFrame, 4);
    EXPECT_EQ(set.frameCount(), 4);
}

TEST(LinkPeaks, GloballyClosestPairsAreLinkedFirst) {
    // Taking peaks one by one would give 10.45 to 10.6; the closest pair overall is
    // 10.62 with 10.6, which leaves 10.45 for 10.0.
    PeakFrames frames = framesOf({{{10.0f, 1.0f}, {10.6f, 1.0f}}, {{10.45f, 1.0f}, {10.62f, 1.0f}}});
    PitchCurveSet set;
    linkPeaks(frames, 0.04, 20.0, set);
    // 10.62 - 10.6 = 0.02 is linked first; 10.45 - 10.0 = 0.45 is still within the 0.70000005
    // tolerance.
    EXPECT_EQ(curvePitches(set), (std::vector<std::vector<float>>{{10.0f, 10.45f}, {10.6f, 10.62f}}));
}

struct TieCase {
    const char* name;
    std::vector<std::vector<std::pair<float, float>>> frames;
    std::vector<std::vector<float>> curves;
};

class LinkTies : public ::testing::TestWithParam<TieCase> {};

// In the first case the peak 10.5 is 0.5 from both ends and goes to the end at 10.0, listed first
// in its frame; in the second the peaks 10.25 and 9.75 are 0.25 from 10.0 and the one listed first
// in its frame links.
TEST_P(LinkTies, EarlierPeakThenEarlierPointWins) {
    PeakFrames frames = framesOf(GetParam().frames);
    PitchCurveSet set;
    linkPeaks(frames, 0.04, 20.0, set);
    EXPECT_EQ(curvePitches(set), GetParam().curves);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkTies,
    ::testing::Values(
        TieCase{"TwoEndsEquallyFar", {{{10.0f, 1.0f}, {11.0f, 1.0f}}, {{10.5f, 1.0f}}}, {{10.0f, 10.5f}, {11.0f}}},
        TieCase{"TwoPeaksEquallyFar", {{{10.0f, 1.0f}}, {{10.25f, 1.0f}, {9.75f, 1.0f}}}, {{10.0f, 10.25f}, {9.75f}}},
        TieCase{"TwoPeaksEquallyFarOtherOrder", {{{10.0f, 1.0f}}, {{9.75f, 1.0f}, {10.25f, 1.0f}}},
                {{10.0f, 9.75f}, {10.25f}}},
        // Each end takes one peak only; the second peak at the same place starts a curve.
        TieCase{"OnePeakPerEnd", {{{10.0f, 1.0f}}, {{10.0f, 1.0f}, {10.0f, 2.0f}}}, {{10.0f, 10.0f}, {10.0f}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct LookBackCase {
    const char* name;
    double lookBackMs;
    std::vector<std::vector<std::pair<float, float>>> frames;
    std::vector<std::vector<float>> curves;
};

class LinkLookBack : public ::testing::TestWithParam<LookBackCase> {};

// The look-back in 20 ms frames sets how far back ends are searched: 20 ms reaches only the
// previous frame, 40 ms two frames, where the limit is 2 x 0.79999995 = 1.5999999 and the ladder
// gives 1.5000002, so 1.4 links and 1.6 does not.
TEST_P(LinkLookBack, LinksAcrossEmptyFramesWithinTheLookBack) {
    PeakFrames frames = framesOf(GetParam().frames);
    PitchCurveSet set;
    linkPeaks(frames, 0.04, GetParam().lookBackMs, set);
    EXPECT_EQ(curvePitches(set), GetParam().curves);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkLookBack,
    ::testing::Values(
        LookBackCase{"GapBreaksWithOneFrame", 20.0, {{{11.0f, 1.0f}}, {}, {{11.0f, 1.0f}}}, {{11.0f}, {11.0f}}},
        // Two frames back the limit doubles: 1.4 semitones link (ladder top 1.5000002).
        LookBackCase{"GapBridgedWithTwoFrames", 40.0, {{{11.0f, 1.0f}}, {}, {{12.4f, 1.0f}}}, {{11.0f, 12.4f}}},
        LookBackCase{"TooFarEvenTwoFramesBack", 40.0, {{{11.0f, 1.0f}}, {}, {{12.6f, 1.0f}}}, {{11.0f}, {12.6f}}},
        // The previous frame is matched first, and an end extended since is no longer an end.
        LookBackCase{"PreviousFrameFirst",
                     40.0,
                     {{{11.0f, 1.0f}}, {{13.0f, 1.0f}}, {{12.4f, 1.0f}}},
                     {{11.0f}, {13.0f, 12.4f}}},
        LookBackCase{"ExtendedEndIsNotReused",
                     40.0,
                     {{{11.0f, 1.0f}}, {{11.5f, 1.0f}}, {{11.5f, 1.0f}, {11.0f, 1.0f}}},
                     {{11.0f, 11.5f, 11.5f}, {11.0f}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Records the progress counter at each cancel check and cancels at call `cancelAt`.
class LinkProgress : public testsupport::ProgressProbe {
protected:
    // The probe's own set-up runs first; then the cancel check is pointed at the recording check,
    // so every check linkPeaks makes is recorded.
    void SetUp() override {
        ProgressProbe::SetUp();
        progress().cancelCheck = &recordingCheck;
    }
};

TEST_F(LinkProgress, CounterMovesByTheStageWeightOneStepPerFrame) {
    std::vector<std::vector<std::pair<float, float>>> lines(30, {{11.0f, 1.0f}});
    PeakFrames frames = framesOf(lines);
    progress().progressCounter = 50;
    progress().stageWeight = 50;
    PitchCurveSet set;
    linkPeaks(frames, 0.04, 20.0, set);
    ASSERT_EQ(calls().size(), 30u);
    // After frame i + 1 the counter is 50 + 50 * (i + 1) / 30 in integer division: 51 after the
    // first frame, 100 after the thirtieth.
    for (size_t i = 0; i < calls().size(); ++i) EXPECT_EQ(calls()[i], 50 + 50 * static_cast<int32_t>(i + 1) / 30) << i;
    // The stage ends exactly at its start plus its weight, with no rounding loss.
    EXPECT_EQ(progress().progressCounter.load(), 100);
}

TEST_F(LinkProgress, CancelRaisesAfterTheCurrentFrame) {
    std::vector<std::vector<std::pair<float, float>>> lines(30, {{11.0f, 1.0f}});
    PeakFrames frames = framesOf(lines);
    progress().progressCounter = 0;
    progress().stageWeight = 50;
    // The probe cancels at its twelfth recorded check.
    cancelAt() = 12;
    PitchCurveSet set;
    // Cancellation comes out of linkPeaks as a std::runtime_error.
    EXPECT_THROW(linkPeaks(frames, 0.04, 20.0, set), std::runtime_error);
    EXPECT_EQ(calls().size(), 12u);
    // 50 * 12 / 30 = 20: the twelfth frame's progress was added before its check raised, and no
    // frame after it was counted.
    EXPECT_EQ(progress().progressCounter.load(), 50 * 12 / 30);
}

}  // namespace
}  // namespace kalderin
