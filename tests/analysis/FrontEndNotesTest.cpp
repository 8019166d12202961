// Bass notes out of the whole front end: generated 500 Hz audio through the frame
// loop and post-processing, hand-made peak frames through the post-processing alone,
// and the stage's progress and cancellation.
#include <gtest/gtest.h>

#include "tests/support/ProgressProbe.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "analysis/BassNotes.h"
#include "analysis/FrontEnd.h"
#include "api/ProgressState.h"
#include "tests/support/TestFiles.h"

namespace kalderin {
namespace {

std::vector<int16_t> toneAt500(int pitchIndex, double seconds, double amp) {
    return testsupport::sine(440.0 * std::pow(2.0, (pitchIndex - 47) / 12.0), seconds, kFrontEndRate, amp);
}

struct NoteSummary {
    int32_t start, end, pitch, level;
};

std::vector<NoteSummary> analyse(const std::vector<int16_t>& samples) {
    MemorySampleStream stream(samples, kFrontEndRate);
    PeakFrames peaks;
    PitchCurveSet curves;
    NoteTrack track;
    analyseLowRegisterStream(stream, 0, stream.length(), peaks, curves, track);
    std::vector<NoteSummary> out;
    for (const auto& n : track.notes()) {
        EXPECT_EQ(n->attr1, 0);
        EXPECT_EQ(n->attr2, 1);
        EXPECT_EQ(n->attr3, 1);
        out.push_back({n->start, n->end, n->pitch, n->level});
    }
    return out;
}

TEST(FrontEndNotes, SteadyFiftyFiveHertzForTwoSecondsIsOneNote) {
    std::vector<NoteSummary> notes = analyse(toneAt500(11, 2.0, 10000.0));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].pitch, 11);
    EXPECT_EQ(notes[0].level, 0);
    EXPECT_LT(notes[0].start, 2205);  // within 0.1 s of the tone's start
    EXPECT_NEAR(notes[0].end, 44100, 0.3 * 22050);
}

TEST(FrontEndNotes, TwoTonesInSuccessionAreTwoNotes) {
    std::vector<int16_t> s = toneAt500(11, 2.0, 10000.0);
    std::vector<int16_t> second = toneAt500(18, 2.0, 10000.0);
    s.insert(s.end(), second.begin(), second.end());
    std::vector<NoteSummary> notes = analyse(s);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].pitch, 11);
    EXPECT_EQ(notes[1].pitch, 18);
    EXPECT_NEAR(notes[1].start, 44100, 0.2 * 22050);
    EXPECT_NEAR(notes[1].end, 88200, 0.3 * 22050);
}

TEST(FrontEndNotes, WeakerToneUnderAStrongerOneIsDropped) {
    std::vector<int16_t> strong = toneAt500(11, 2.0, 10000.0);
    std::vector<int16_t> weak = toneAt500(18, 2.0, 3000.0);
    for (size_t i = 0; i < strong.size(); ++i) strong[i] = static_cast<int16_t>(strong[i] + weak[i]);
    std::vector<NoteSummary> notes = analyse(strong);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].pitch, 11);
}

TEST(FrontEndNotes, SilenceAndEmptyRangesGiveNoNotes) {
    EXPECT_TRUE(analyse(std::vector<int16_t>(1000, 0)).empty());
    EXPECT_TRUE(analyse({}).empty());
}

// ---- the post-processing on hand-made peak frames ----

struct Line {
    int32_t start;
    std::vector<float> pitches;
    float weight;
};

struct BassCase {
    const char* name;
    std::vector<Line> lines;
    std::vector<NoteSummary> notes;
};

std::vector<float> repeat(std::initializer_list<std::pair<int, float>> runs) {
    std::vector<float> out;
    for (auto [n, pitch] : runs) out.insert(out.end(), static_cast<size_t>(n), pitch);
    return out;
}

class BuildBassNotes : public ::testing::TestWithParam<BassCase> {};

TEST_P(BuildBassNotes, NotesFromPeakLines) {
    int32_t frames = 0;
    for (const Line& l : GetParam().lines) frames = std::max(frames, l.start + static_cast<int32_t>(l.pitches.size()));
    PeakFrames peaks;
    peaks.step = 441.0;
    for (int32_t j = 0; j < frames; ++j) {
        peaks.beginFrame();
        for (const Line& l : GetParam().lines)
            if (j >= l.start && j < l.start + static_cast<int32_t>(l.pitches.size()))
                peaks.addPeak(l.pitches[static_cast<size_t>(j - l.start)], l.weight, 100);
    }
    PitchCurveSet curves;
    NoteTrack track;
    buildBassNotes(peaks, curves, track);
    ASSERT_EQ(track.notes().size(), GetParam().notes.size());
    for (size_t k = 0; k < GetParam().notes.size(); ++k) {
        SCOPED_TRACE(k);
        const Note& n = *track.notes()[k];
        EXPECT_EQ(n.start, GetParam().notes[k].start);
        EXPECT_EQ(n.end, GetParam().notes[k].end);
        EXPECT_EQ(n.pitch, GetParam().notes[k].pitch);
        EXPECT_EQ(n.level, GetParam().notes[k].level);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildBassNotes,
    ::testing::Values(
        // 300 ms is 15 frames.
        BassCase{"FifteenFramesMakeANote", {{4, repeat({{15, 11.0f}}), 1.0f}}, {{4 * 441, 19 * 441, 11, 0}}},
        BassCase{"FourteenFramesAreTooShort", {{4, repeat({{14, 11.0f}}), 1.0f}}, {}},
        // A 60 ms step to the next semitone (linked: 0.6 apart) is merged back.
        BassCase{"SixtyMsStepMergedBack", {{0, repeat({{30, 11.0f}, {3, 11.6f}, {30, 11.0f}}), 1.0f}},
                 {{0, 63 * 441, 11, 0}}},
        // A 140 ms step is cut out, and on its own it is too short for a note.
        BassCase{"LongerStepIsCutOut", {{0, repeat({{30, 11.0f}, {7, 11.6f}, {30, 11.0f}}), 1.0f}},
                 {{0, 30 * 441, 11, 0}, {37 * 441, 67 * 441, 11, 0}}},
        // Levels relative to the loudest: 500 ln(1/4) = -693.
        BassCase{"LevelsRelativeToTheLoudest",
                 {{0, repeat({{20, 11.0f}}), 100.0f}, {20, repeat({{20, 18.0f}}), 25.0f}},
                 {{0, 20 * 441, 11, 0}, {20 * 441, 40 * 441, 18, -693}}},
        BassCase{"DominatedLineDropped",
                 {{0, repeat({{40, 11.0f}}), 100.0f}, {0, repeat({{40, 18.0f}}), 50.0f}},
                 {{0, 40 * 441, 11, 0}}},
        // The second strength pass looks 3 s back and 5 s ahead with ratio 0.02 (threshold
        // 0.0004 of the loudest peak there: 400 here).
        BassCase{"SecondPassDropsAQuietLineAfterALoudOne",
                 {{0, repeat({{20, 11.0f}}), 1e6f}, {100, repeat({{20, 18.0f}}), 300.0f}},
                 {{0, 20 * 441, 11, 0}}},
        BassCase{"SecondPassKeepsALineAboveItsThreshold",
                 {{0, repeat({{20, 11.0f}}), 1e6f}, {100, repeat({{20, 18.0f}}), 500.0f}},
                 {{0, 20 * 441, 11, 0}, {100 * 441, 120 * 441, 18, -3800}}},
        BassCase{"SecondPassLooksFiveSecondsAhead",
                 {{0, repeat({{20, 18.0f}}), 300.0f}, {200, repeat({{20, 11.0f}}), 1e6f}},
                 {{200 * 441, 220 * 441, 11, 0}}},
        // The third pass reaches 10 s (500 frames) with ratio 0.001. The loud burst is too
        // short for a note of its own but still counts as the local maximum.
        BassCase{"ThirdPassSeesALoudBurstTenSecondsAhead",
                 {{0, repeat({{20, 11.0f}}), 0.5f}, {400, repeat({{5, 18.0f}}), 1e6f}},
                 {}},
        BassCase{"ThirdPassWindowEndsAfterTenSeconds",
                 {{0, repeat({{20, 11.0f}}), 0.5f}, {530, repeat({{5, 18.0f}}), 1e6f}},
                 {{0, 20 * 441, 11, 0}}},
        BassCase{"AboveTheBassRange", {{0, repeat({{20, 30.2f}}), 1.0f}}, {}},
        // Linking: a 0.65 semitone detour is linked and merged back; at 0.75 the line falls
        // into three curves too short for a note.
        BassCase{"DetourOfAFifthOfASemitoneLinks", {{0, repeat({{10, 11.0f}, {3, 11.65f}, {10, 11.0f}}), 1.0f}},
                 {{0, 23 * 441, 11, 0}}},
        BassCase{"DetourOfThreeQuartersBreaksTheLine", {{0, repeat({{10, 11.0f}, {3, 11.75f}, {10, 11.0f}}), 1.0f}},
                 {}},
        // A 120 ms step (6 frames) is more than the 100 ms merge gap: cut out.
        BassCase{"SixFrameStepIsCutOut", {{0, repeat({{30, 11.0f}, {6, 11.6f}, {30, 11.0f}}), 1.0f}},
                 {{0, 30 * 441, 11, 0}, {36 * 441, 66 * 441, 11, 0}}},
        // The first strength pass (200 ms, ratio 0.04: 0.0016 of the local maximum). A burst of
        // 5 frames (too short for a note) makes the next 10 frames of a 15-frame line count only
        // above 0.0016 of it: 5 points remain at 700, all 15 at 600.
        BassCase{"FirstPassDropsALineAfterALouderBurst", {{0, repeat({{5, 18.0f}}), 700.0f}, {5, repeat({{15, 11.0f}}), 1.0f}},
                 {}},
        BassCase{"FirstPassKeepsALineAboveItsThreshold",
                 {{0, repeat({{5, 18.0f}}), 600.0f}, {5, repeat({{15, 11.0f}}), 1.0f}}, {{5 * 441, 20 * 441, 11, 0}}},
        // Its windows reach 10 frames back and ahead: a burst 10 frames before the line's 6th
        // point, or 10 after its 10th, leaves 10 points counting.
        BassCase{"FirstPassLooksTenFramesBack",
                 {{0, repeat({{5, 18.0f}}), 1000.0f}, {10, repeat({{15, 11.0f}}), 1.0f}}, {{10 * 441, 25 * 441, 11, 0}}},
        BassCase{"FirstPassLooksTenFramesAhead",
                 {{0, repeat({{15, 11.0f}}), 1.0f}, {20, repeat({{5, 18.0f}}), 1000.0f}}, {{0, 15 * 441, 11, 0}}},
        BassCase{"FirstPassKeepsALineBeforeAQuieterBurst",
                 {{0, repeat({{15, 11.0f}}), 1.0f}, {15, repeat({{5, 18.0f}}), 600.0f}}, {{0, 15 * 441, 11, 0}}},
        // The second pass reaches 150 frames back: from a line starting at frame 140, the burst
        // at 0..4 is seen by 15 of its 20 points; from frame 150, by 5 only.
        BassCase{"SecondPassLooksThreeSecondsBack", {{0, repeat({{5, 18.0f}}), 1e6f}, {140, repeat({{20, 11.0f}}), 300.0f}},
                 {}},
        BassCase{"SecondPassWindowEndsAfterThreeSeconds",
                 {{0, repeat({{5, 18.0f}}), 1e6f}, {150, repeat({{20, 11.0f}}), 300.0f}}, {{150 * 441, 170 * 441, 11, 0}}},
        // The second pass ahead: 500 reaches 0.0004 of 1e6 four seconds later.
        BassCase{"SecondPassKeepsALineBeforeALoudOne",
                 {{0, repeat({{20, 18.0f}}), 500.0f}, {200, repeat({{20, 11.0f}}), 1e6f}},
                 {{0, 20 * 441, 18, -3800}, {200 * 441, 220 * 441, 11, 0}}},
        // The third pass: 1.5 reaches 1e-6 of a burst eight seconds later.
        BassCase{"ThirdPassKeepsALineAboveItsThreshold",
                 {{0, repeat({{20, 11.0f}}), 1.5f}, {400, repeat({{5, 18.0f}}), 1e6f}}, {{0, 20 * 441, 11, 0}}},
        BassCase{"ThirdPassSeesALoudBurstEightSecondsBack",
                 {{0, repeat({{5, 18.0f}}), 1e6f}, {400, repeat({{20, 11.0f}}), 0.5f}}, {}},
        BassCase{"ThirdPassKeepsALineAfterABurst",
                 {{0, repeat({{5, 18.0f}}), 1e6f}, {400, repeat({{20, 11.0f}}), 1.5f}}, {{400 * 441, 420 * 441, 11, 0}}},
        // Dominance: the weaker line is the frame maximum for 10 of its 50 frames, exactly a fifth.
        BassCase{"OnTopForAFifthIsKept",
                 {{0, repeat({{40, 11.0f}}), 100.0f}, {0, repeat({{50, 18.0f}}), 50.0f}},
                 {{0, 40 * 441, 11, 0}, {0, 50 * 441, 18, -347}}},
        BassCase{"NoPeaksNoNotes", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- progress and cancellation over the whole stage ----

class FrontEndStage : public testsupport::ProgressProbe {
protected:
    void SetUp() override {
        ProgressProbe::SetUp();
        progress().cancelCheck = &recordingCheck;
        progress().progressCounter = 0;
        progress().stageWeight = 50;
    }
};

TEST_F(FrontEndStage, FrameLoopAndLinkingEachMoveTheCounterByTheWeight) {
    MemorySampleStream tone(toneAt500(11, 1.0, 10000.0), kFrontEndRate);  // 51 frames
    PeakFrames peaks;
    PitchCurveSet curves;
    NoteTrack track;
    analyseLowRegisterStream(tone, 0, tone.length(), peaks, curves, track);
    ASSERT_EQ(calls().size(), 102u);
    EXPECT_EQ(calls()[50], 50);
    EXPECT_EQ(calls()[51], 50 + 50 / 51);
    EXPECT_EQ(progress().progressCounter.load(), 100);
    EXPECT_EQ(track.notes().size(), 1u);
}

struct CancelCase {
    const char* name;
    int at;  // the cancel check call that sees the request
    int32_t counter;
};

class FrontEndCancel : public FrontEndStage, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(FrontEndCancel, LeavesNoNotes) {
    MemorySampleStream tone(toneAt500(11, 1.0, 10000.0), kFrontEndRate);
    PeakFrames peaks;
    PitchCurveSet curves;
    NoteTrack track;
    cancelAt() = GetParam().at;
    try {
        analyseLowRegisterStream(tone, 0, tone.length(), peaks, curves, track);
        FAIL() << "not cancelled";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The operation was canceled by user.");
    }
    EXPECT_EQ(calls().size(), static_cast<size_t>(GetParam().at));
    EXPECT_EQ(progress().progressCounter.load(), GetParam().counter);
    EXPECT_TRUE(track.notes().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, FrontEndCancel,
                         ::testing::Values(CancelCase{"InTheFrameLoop", 20, 50 * 20 / 51},
                                           CancelCase{"InLinking", 51 + 30, 50 + 50 * 30 / 51},
                                           CancelCase{"AtTheLastFrameOfLinking", 102, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kalderin
