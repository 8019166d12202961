// Chord recognition: the decision rule, bars without level, and the chord list.
#include <gtest/gtest.h>

#include "harmony/ChordRecognition.h"
#include "harmony/HarmonyAnalyser.h"
#include "tests/harmony/ProfileBuilders.h"

using namespace kalderin;
using namespace harmonytest;

// none is the no-chord score, chords lists sparse code/score pairs, and decision is the expected
// decideChord result, with -1 meaning no chord.
struct DecisionCase {
    const char* name;
    double none;
    std::vector<std::pair<int, double>> chords;
    int decision;
};

class ChordDecision : public testing::TestWithParam<DecisionCase> {};

TEST_P(ChordDecision, LargestScoreWithNoneFirstAndLowerCodesBeforeHigher) {
    const DecisionCase& c = GetParam();
    ChordScores s;
    s.none = c.none;
    // Codes not listed keep ChordScores' default values.
    for (auto [code, v] : c.chords) s.chord[static_cast<size_t>(code)] = v;
    EXPECT_EQ(decideChord(s), c.decision);
}

// A tie between none and a chord goes to none, and a tie between chords goes to the lower code;
// for example, 0.3 on both 20 and 7 yields 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChordDecision,
    testing::Values(DecisionCase{"AllZeroIsNoChord", 0.0, {}, -1},
                    DecisionCase{"NoneBeatsATiedChord", 0.5, {{3, 0.5}}, -1},
                    DecisionCase{"ChordAboveNone", 0.5, {{3, 0.5000001}}, 3},
                    DecisionCase{"MinorBeatsTiedMajor", 0.0, {{15, 0.4}, {3, 0.4}}, 3},
                    DecisionCase{"LowerCodeWinsTie", 0.0, {{20, 0.3}, {7, 0.3}, {9, 0.2}}, 7},
                    DecisionCase{"LastCode", 0.1, {{23, 0.9}, {0, 0.8}}, 23},
                    DecisionCase{"TinyChordBeatsZeroNone", 0.0, {{0, 1e-300}}, 0}),
    [](const testing::TestParamInfo<DecisionCase>& info) { return std::string(info.param.name); });

TEST(ChooseBarChords, ABarOfLevelZeroGetsNoChord) {
    // F and G together belong to C major alone: every bar, the silent one too, has a key.
    std::vector<PitchClassProfile::Frame> frames = {triadFrame(kCmajor), triadFrame(kCmajor, 0.0),
                                                    triadFrame(kFmajor), triadFrame(kGmajor), triadFrame(kCmajor)};
    HarmonyAnalyser analyser(profileOf(frames), nullptr);
    analyser.analyse(false, true);
    ChordScores silent;  // the silent bar has scores, but no level
    // The silent frame's scores still pick C major, so its absence from the bars below comes from
    // its zero level, not from empty scores.
    for (size_t c = 0; c < 24; ++c) silent.chord[c] = analyser.finalScores(1)[c];
    ASSERT_EQ(decideChord(silent), kCmajor);
    // Frame 1 is skipped, so five frames give four bars keeping frame indices 0, 2, 3 and 4.
    std::vector<BarChord> bars = chooseBarChords(analyser);
    ASSERT_EQ(bars.size(), 4u);
    const int frame[4] = {0, 2, 3, 4}, chord[4] = {kCmajor, kFmajor, kGmajor, kCmajor};
    for (size_t b = 0; b < 4; ++b) {
        EXPECT_EQ(bars[b].frame, frame[b]);
        EXPECT_EQ(decideChord(bars[b].scores), chord[b]);
        EXPECT_EQ(bars[b].scores.none, 0.0);
    }
    // Bar 1 comes from frame 2, and its scores are that frame's final scores unchanged.
    for (size_t c = 0; c < 24; ++c) EXPECT_EQ(bars[1].scores.chord[c], analyser.finalScores(2)[c]);
}

namespace {

// A score of 1.0 on one code with none at 0.25, so scores copied onto beats can be told apart from
// reset ones.
BarChord barWith(int frame, int code) {
    BarChord b;
    b.frame = frame;
    b.scores.chord[static_cast<size_t>(code)] = 1.0;
    b.scores.none = 0.25;
    return b;
}

}  // namespace

TEST(WriteChords, EveryBeatOfABarGetsItsChordAndGapsStayEmpty) {
    NoteTrack track;
    // Bars of 4 and 3 beats; further bars repeat the last entry.
    track.setBeatMap({BeatMapEntry{44100, 4, 2, 0, 0}, BeatMapEntry{33075, 3, 2, 0, 0}});
    // Frame 2 has no entry, so the third bar must stay without a chord.
    writeChords(track, {barWith(0, kCmajor), barWith(1, kAminor), barWith(3, kGmajor)});
    // Bar 2 (ticks 7-9) has no chord.
    std::vector<int32_t> expected = {14, 14, 14, 14, 11, 11, 11, -1, -1, -1, 21, 21, 21};
    EXPECT_EQ(track.chords, expected);
    ASSERT_EQ(track.chordScores.size(), expected.size());
    EXPECT_EQ(track.chordScores[5].chord[kAminor], 1.0);
    EXPECT_EQ(track.chordScores[5].none, 0.25);
    EXPECT_EQ(track.chordScores[8].none, 0.0);  // reset scores in the gap
    EXPECT_EQ(track.chordScores[12].chord[kGmajor], 1.0);
}

// Eight existing entries of code 5; with 2-beat bars, bar 1 covers beats 2-3, and only those
// change.
TEST(WriteChords, ALongerListKeepsItsSizeAndItsOtherItems) {
    NoteTrack track;
    track.setBeatMap({BeatMapEntry{22050, 2, 2, 0, 0}});
    track.chords.assign(8, 5);
    track.chordScores.assign(8, ChordScores{});
    writeChords(track, {barWith(1, kFmajor)});
    EXPECT_EQ(track.chords, (std::vector<int32_t>{5, 5, 19, 19, 5, 5, 5, 5}));
    EXPECT_EQ(track.chordScores.size(), 8u);
}

// With no bars and no beat map, nothing is written, not even -1 placeholders.
TEST(WriteChords, NoBarsLeaveTheListEmpty) {
    NoteTrack track;
    writeChords(track, {});
    EXPECT_TRUE(track.chords.empty());
    EXPECT_TRUE(track.chordScores.empty());
}
