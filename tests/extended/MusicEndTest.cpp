// Where chords start and stop around silence: the fading last beat, changes on sounding
// beats, and silence at the edges of the piece.
#include <gtest/gtest.h>

#include <cmath>

#include "extended/ChordEmission.h"
#include "extended/ChordSegments.h"
#include "extended/MusicEnd.h"

namespace {

using namespace kalderin::extended;
using Q = ChordQuality;

// The default ChordState is used as no chord throughout these tests.
const ChordState kNone{}, kC{Q::Major, 0}, kG{Q::Major, 7};

// Only the level is set; every other field of BeatFeatures keeps its default.
std::vector<BeatFeatures> levels(std::vector<double> values) {
    std::vector<BeatFeatures> beats(values.size());
    for (size_t i = 0; i < values.size(); ++i) beats[i].level = values[i];
    return beats;
}

// A run covers the half-open ticks [first, end), so neighbouring runs share a boundary.
struct Span {
    int first, end;
    ChordState chord;
};

std::vector<ChordSegment> segments(std::vector<Span> runs) {
    std::vector<ChordSegment> out;
    for (const Span& r : runs) {
        ChordSegment s;
        s.firstTick = r.first;
        s.endTick = r.end;
        s.chord = r.chord;
        out.push_back(s);
    }
    return out;
}

// When the sizes differ, the ASSERT returns from this helper only, and the test case continues.
void expectRuns(const std::vector<ChordSegment>& got, const std::vector<Span>& expected, const char* what) {
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].firstTick, expected[i].first) << what << " " << i;
        EXPECT_EQ(got[i].endTick, expected[i].end) << what << " " << i;
        EXPECT_EQ(got[i].chord, expected[i].chord) << what << " " << i;
    }
}

// With a threshold of 0.3, a chord's last beat becomes no chord when it is quieter than 0.3, the
// beat before it sounds, and no chord follows. In the first case beat 4 at 0.2 ends C at 4 and no
// chord covers 4 to 6. In the fourth case the one-beat C becomes no chord and joins its neighbours
// into 2 to 5. In the sixth case a one-beat chord fades away completely.
TEST(MusicEnd, FadingLastBeatBecomesNoChord) {
    struct Case {
        const char* what;
        std::vector<double> levels;
        std::vector<Span> runs, expected;
    };
    const Case cases[] = {
        {"release only in the last chord beat",
         {0.0, 1.0, 1.0, 1.0, 0.2, 0.0},
         {{0, 1, kNone}, {1, 5, kC}, {5, 6, kNone}},
         {{0, 1, kNone}, {1, 4, kC}, {4, 6, kNone}}},
        {"the last beat still sounds",
         {0.0, 1.0, 1.0, 1.0, 0.5, 0.0},
         {{0, 1, kNone}, {1, 5, kC}, {5, 6, kNone}},
         {{0, 1, kNone}, {1, 5, kC}, {5, 6, kNone}}},
        {"no silence after: the audio ends in the music",
         {0.0, 1.0, 1.0, 1.0, 0.1},
         {{0, 1, kNone}, {1, 5, kC}},
         {{0, 1, kNone}, {1, 5, kC}}},
        {"a one-beat chord of release between no-chord runs: they join",
         {1.0, 1.0, 1.0, 0.1, 0.0},
         {{0, 2, kG}, {2, 3, kNone}, {3, 4, kC}, {4, 5, kNone}},
         {{0, 2, kG}, {2, 5, kNone}}},
        {"single release beat after a silence",
         {1.0, 1.0, 0.0, 0.1, 0.0},
         {{0, 2, kG}, {2, 3, kNone}, {3, 4, kC}, {4, 5, kNone}},
         {{0, 2, kG}, {2, 3, kNone}, {3, 4, kC}, {4, 5, kNone}}},  // the beat before is silent: no fade
        {"single chord beat fading after a loud one",
         {1.0, 1.0, 0.1, 0.0},
         {{0, 2, kG}, {2, 3, kC}, {3, 4, kNone}},
         {{0, 2, kG}, {2, 4, kNone}}},
        {"no chord at all", {0.0, 0.0}, {{0, 2, kNone}}, {{0, 2, kNone}}},
    };
    for (const Case& c : cases) expectRuns(withoutFadingLastBeat(segments(c.runs), levels(c.levels), 0.3), c.expected, c.what);
}

// A chord change that falls on a silent beat is moved to the next sounding beat, and the old chord
// is held across the silence. Changes into or out of no chord stay where they are.
TEST(ChordSegments, ChangesMoveToTheNextSoundingBeat) {
    const auto states = chordStates(Vocabulary::MajMin);
    // These indices are asserted below, so a change in the order of chordStates shows up there
    // rather than as odd results.
    const int C = 1, G = 8, N = 0;  // state indices of C major, G major and no chord
    ASSERT_EQ(states[C], kC);
    ASSERT_EQ(states[G], kG);
    struct Case {
        const char* what;
        std::vector<int> path;
        std::vector<bool> silent;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"change on a silent beat", {C, C, G, G}, {false, false, true, false}, {C, C, C, G}},
        {"two silent beats", {C, G, G, G}, {false, true, true, false}, {C, C, C, G}},
        {"change on a sounding beat stays", {C, G, G}, {false, false, true}, {C, G, G}},
        {"into no chord stays", {C, N, N}, {false, true, true}, {C, N, N}},
        {"out of no chord stays", {N, C, C}, {true, true, false}, {N, C, C}},
    };
    for (const Case& c : cases) EXPECT_EQ(changesWhereSoundStarts(c.path, c.silent, states), c.expected) << c.what;
}

TEST(ChordEmission, ShortSilencesInsideThePieceTellNothingButEdgesAreNoChord) {
    BeatFeatures loud;
    // The beat holds a C major triad with unit-length chroma (three values of 1/sqrt 3) and bass
    // on C.
    for (int pc : {0, 4, 7}) loud.chroma[pc] = 1.0 / std::sqrt(3.0);
    loud.level = 1.0;
    loud.bass[0] = 1.0;
    const BeatFeatures quiet{};
    KeyPosterior key;
    // A uniform key posterior over 24 keys lets no key favour any chord.
    key.probability.fill(1.0 / 24);
    DecoderParameters par;
    // With silentRun at 2, quiet beats at the edges and quiet runs of two or more beats force no
    // chord. A single quiet beat inside the piece scores every state equally, as the checks below
    // show.
    par.silentRun = 2.0;
    const auto states = chordStates(Vocabulary::MajMin);
    const ScoreMatrix s = emissionScores({quiet, loud, quiet, loud, quiet, quiet, loud, quiet}, states, key, par);
    // A beat counts as forced when every chord scores more than 1000 below state 0. Written as !(a
    // < b), a NaN score counts as not forced.
    auto forcedNone = [&](size_t t) {
        for (size_t i = 1; i < states.size(); ++i)
            if (!(s[t][i] < s[t][0] - 1000.0)) return false;
        return true;
    };
    auto flat = [&](size_t t) {
        for (size_t i = 1; i < states.size(); ++i)
            if (s[t][i] != s[t][0]) return false;
        return true;
    };
    EXPECT_TRUE(forcedNone(0));  // lead-in
    EXPECT_TRUE(flat(2));        // one quiet beat between chords
    EXPECT_TRUE(forcedNone(4));  // a run of two
    EXPECT_TRUE(forcedNone(5));
    EXPECT_TRUE(forcedNone(7));  // tail
    // A loud beat gives unequal scores, so flat does not hold for every beat.
    EXPECT_FALSE(flat(1));
}

}  // namespace
