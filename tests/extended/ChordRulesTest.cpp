// The vocabulary, the key relation, the seventh stage and the bass inversion rule.
#include <gtest/gtest.h>

#include <cmath>

#include "extended/BassInversion.h"
#include "extended/ChordEmission.h"
#include "extended/ChordVocabulary.h"
#include "extended/KeyPosterior.h"
#include "extended/SeventhEvidence.h"
#include "extended/SeventhRule.h"

namespace {

using namespace kalderin::extended;
using Q = ChordQuality;

TEST(ChordVocabulary, StatesAndTemplates) {
    // 25 is no chord plus 12 major and 12 minor; 61 is no chord plus five qualities on 12 roots
    // each.
    EXPECT_EQ(chordStates(Vocabulary::MajMin).size(), 25u);
    const auto sevenths = chordStates(Vocabulary::Sevenths);
    ASSERT_EQ(sevenths.size(), 61u);
    EXPECT_EQ(sevenths[0].quality, Q::None);
    EXPECT_EQ(sevenths[1], (ChordState{Q::Major, 0}));
    EXPECT_EQ(sevenths[60], (ChordState{Q::Minor7, 11}));

    // Triad tones weigh 1 and the seventh 0.5, so the length is sqrt(1 + 1 + 1 + 0.25) =
    // sqrt(3.25) before scaling to unit length.
    auto t = chordTemplate(ChordState{Q::Dominant7, 7}, 0.5);  // G B D F
    const double unit = 1.0 / std::sqrt(3.25);
    EXPECT_NEAR(t[7], unit, 1e-15);
    EXPECT_NEAR(t[11], unit, 1e-15);
    EXPECT_NEAR(t[2], unit, 1e-15);
    EXPECT_NEAR(t[5], 0.5 * unit, 1e-15);
    EXPECT_EQ(t[0], 0.0);
}

TEST(KeyPosterior, DiatonicChords) {
    struct Case {
        ChordState chord;
        int key;
        bool diatonic;
    };
    // Keys 0 to 11 are major and 12 + pc is minor on pc, so 21 is A minor. C7 and D major fall
    // outside C major, while E major and E minor both count in A minor. The no-chord state belongs
    // to no key.
    const Case cases[] = {
        {{Q::Major, 0}, 0, true},       {{Q::Minor, 9}, 0, true},     {{Q::Dominant7, 7}, 0, true},
        {{Q::Major7, 5}, 0, true},      {{Q::Dominant7, 0}, 0, false}, {{Q::Major, 2}, 0, false},
        {{Q::Minor, 9}, 12 + 9, true},  {{Q::Major, 4}, 12 + 9, true}, {{Q::Minor, 4}, 12 + 9, true},
        {{Q::Major, 2}, 12 + 9, false}, {{Q::Major, 7}, 7, true},      {{}, 0, false},
    };
    for (const Case& c : cases) EXPECT_EQ(isDiatonic(c.chord, c.key), c.diatonic) << c.chord.root << " " << c.key;
}

TEST(KeyPosterior, ScaleTonesPointToTheirKey) {
    BeatFeatures beat;
    // C major scale with a strong tonic triad.
    const double weights[12] = {3, 0, 1, 0, 2, 1, 0, 2.5, 0, 1, 0, 1};
    double norm = 0.0;
    for (double w : weights) norm += w * w;
    for (int pc = 0; pc < 12; ++pc) beat.chroma[pc] = weights[pc] / std::sqrt(norm);
    beat.level = 1.0;
    // The key probabilities form a distribution over the 24 keys: their sum must be 1.
    KeyPosterior key = estimateKey({beat}, 8.0);
    EXPECT_EQ(key.best, 0);
    double sum = 0.0;
    for (double p : key.probability) sum += p;
    EXPECT_NEAR(sum, 1.0, 1e-12);
    // Silence: every key alike.
    KeyPosterior none = estimateKey({BeatFeatures{}}, 8.0);
    EXPECT_NEAR(none.probability[5], 1.0 / 24, 1e-12);
}

TEST(ChordEmission, SilentBeatsAreNoChordAndLoudOnesFollowTheTemplate) {
    BeatFeatures loud, quiet;
    for (int pc : {0, 4, 7}) loud.chroma[pc] = 1.0 / std::sqrt(3.0);
    loud.level = 1.0;
    loud.bass[0] = 1.0;
    quiet = loud;
    // The quiet copy has the same chroma and bass, so only its level of 0.04 against 1.0 makes it
    // score as no chord.
    quiet.level = 0.04;
    KeyPosterior key;
    key.probability.fill(1.0 / 24);
    DecoderParameters par;
    auto states = chordStates(Vocabulary::MajMin);
    ScoreMatrix s = emissionScores({loud, quiet}, states, key, par);
    size_t best = 0;
    for (size_t i = 1; i < states.size(); ++i)
        if (s[0][i] > s[0][best]) best = i;
    EXPECT_EQ(states[best], (ChordState{Q::Major, 0}));
    // On the quiet beat every chord scores over 1000 below no chord.
    for (size_t i = 1; i < states.size(); ++i) EXPECT_LT(s[1][i], s[1][0] - 1000.0);
}

TEST(SeventhRule, RatioReachedByAShareOfTheBeats) {
    struct Case {
        std::vector<double> ratios;
        double share, expected;
    };
    // The cases fit the largest ratio reached by at least ceil(share × count) beats, and at least
    // one. Sorted, the four ratios read 0.4, 0.3, 0.2, 0.1. Share 0.4 needs 1.6, so 2 beats,
    // giving 0.3. Share 0.6 needs 3 beats, giving 0.2. An empty list gives 0.
    const Case cases[] = {
        {{}, 0.4, 0.0},
        {{0.5}, 0.4, 0.5},
        {{0.1, 0.4, 0.2, 0.3}, 0.0, 0.4},   // any one beat: the largest
        {{0.1, 0.4, 0.2, 0.3}, 0.25, 0.4},  // one of four
        {{0.1, 0.4, 0.2, 0.3}, 0.4, 0.3},   // two of four
        {{0.1, 0.4, 0.2, 0.3}, 0.5, 0.3},
        {{0.1, 0.4, 0.2, 0.3}, 0.6, 0.2},   // three of four
        {{0.1, 0.4, 0.2, 0.3}, 1.0, 0.1},   // all
        {{0.1, 0.4, 0.2}, 1.0 / 3.0, 0.4},  // exactly one of three, not two
    };
    for (const Case& c : cases) EXPECT_EQ(ratioReachedByShare(c.ratios, c.share), c.expected) << c.share;
}

// Per beat: triad tones of energy 100 (amplitude 10), the sevenths as given (energy 1 is
// amplitude ratio 0.1, 4 is 0.2, 16 is 0.4). Thresholds 0.15 (minor seventh) and 0.08
// (major seventh), share 0.4.
TEST(SeventhRule, SeventhMustSoundThroughEnoughOfTheChord) {
    // `silent` drops only the triad tones; the seventh energies are still written.
    struct Beat {
        int minorSeventh, majorSeventh;
        bool silent = false;
    };
    struct Case {
        const char* what;
        ChordState decoded;
        std::vector<Beat> beats;
        ChordState expected;
    };
    const ChordState C{Q::Major, 0}, Cm{Q::Minor, 0};
    // A passing tone on one beat of four reaches only 0.25 of the beats, below the 0.4 share. Two
    // of four reach 0.5. In "only the minor seventh passes", the major seventh's 0.3 sounds on
    // just one beat of four. A decoded seventh without seventh energy falls back to its triad. One
    // loud beat among silent ones still gives Dominant7, so silent beats are left out of the
    // share.
    const Case cases[] = {
        {"no seventh", C, {{0, 0}, {0, 0}}, C},
        {"minor seventh on every beat", C, {{4, 0}, {4, 0}, {4, 0}}, {Q::Dominant7, 0}},
        {"minor seventh too soft", C, {{1, 0}, {1, 0}}, C},
        {"major seventh on every beat", C, {{0, 1}, {0, 1}}, {Q::Major7, 0}},
        {"loud passing tone on one beat of four", C, {{0, 100}, {0, 0}, {0, 0}, {0, 0}}, C},
        {"minor seventh on two beats of four", C, {{16, 0}, {0, 0}, {16, 0}, {0, 0}}, {Q::Dominant7, 0}},
        {"both pass: the louder wins", C, {{4, 16}, {4, 16}}, {Q::Major7, 0}},
        {"both pass equally: the minor seventh", C, {{16, 16}, {16, 16}}, {Q::Dominant7, 0}},
        {"only the minor seventh passes, though softer", C, {{4, 0}, {4, 0}, {0, 9}, {0, 0}}, {Q::Dominant7, 0}},
        {"minor chord", Cm, {{4, 0}, {4, 0}}, {Q::Minor7, 0}},
        {"no minor-major seventh", Cm, {{0, 16}, {0, 16}}, Cm},
        {"the decoder's seventh is not enough", {Q::Dominant7, 0}, {{0, 0}}, C},
        {"silent beats do not count", C, {{4, 0}, {0, 0, true}, {0, 0, true}, {0, 0, true}}, {Q::Dominant7, 0}},
        {"all beats silent", {Q::Major7, 0}, {{0, 0, true}}, C},
        {"no chord stays no chord", ChordState{}, {{50, 50}}, ChordState{}},
    };
    // The fields are in the order of the comment above: minor seventh 0.15, major seventh 0.08,
    // share 0.4.
    const SeventhTest test{0.15, 0.08, 0.4};
    for (const Case& c : cases) {
        std::vector<std::array<double, 12>> energies;
        for (const Beat& b : c.beats) {
            std::array<double, 12> e{};
            if (!b.silent) {
                e[0] = e[7] = 100.0;
                // The triad's third is class 3 under a minor triad and 4 otherwise; the root and
                // fifth are 0 and 7.
                e[triadOf(c.decoded.quality) == Q::Minor ? 3 : 4] = 100.0;
            }
            // Classes 10 and 11 are the minor and major seventh above root 0.
            e[10] = b.minorSeventh;
            e[11] = b.majorSeventh;
            energies.push_back(e);
        }
        EXPECT_EQ(withSeventhOnBeats(c.decoded, energies, test), c.expected) << c.what;
    }
}

// Each note loses the given share of the amplitude a twelfth (19 semitones) below it.
TEST(SeventhEvidence, TwelfthOfALowerNoteIsTakenOut) {
    struct Case {
        const char* what;
        double share;
        double lowAmplitude, highAmplitude;  // at pitch indices 20 and 39
        double expectedHigh;                 // amplitude left at 39
    };
    // The amplitude at 39 loses share × the amplitude at 20 and stops at zero: 1.0 − 0.8 × 1.0
    // leaves 0.2, so energy 0.04, while 0.6 − 0.8 leaves nothing.
    const Case cases[] = {
        {"weaker than the share of the twelfth below: gone", 0.8, 1.0, 0.6, 0.0},
        {"louder: the excess stays", 0.8, 1.0, 1.0, 0.2},
        {"share 0 changes nothing", 0.0, 1.0, 0.6, 0.6},
        {"nothing below: unchanged", 0.8, 0.0, 0.6, 0.6},
    };
    for (const Case& c : cases) {
        std::array<double, kalderin::NoteSpectrum::kBins> e{};
        e[20] = c.lowAmplitude * c.lowAmplitude;
        e[39] = c.highAmplitude * c.highAmplitude;
        // Index 5 has no index 19 below it, so its 0.25 must come back as it was.
        e[5] = 0.25;  // no note a twelfth below the lowest pitches
        const auto out = withoutTwelfths(e, c.share);
        EXPECT_NEAR(out[39], c.expectedHigh * c.expectedHigh, 1e-12) << c.what;
        EXPECT_EQ(out[20], e[20]) << c.what;  // nothing a twelfth below it
        EXPECT_EQ(out[5], 0.25) << c.what;
    }
}

TEST(BassInversion, NonRootBassOnlyWhenItDominatesAndBelongsToTheChord) {
    struct Case {
        ChordState chord;
        std::array<double, 12> bass;
        int expected;
    };
    auto bassOf = [](std::initializer_list<std::pair<int, double>> items) {
        std::array<double, 12> b{};
        for (auto [pc, v] : items) b[pc] = v;
        return b;
    };
    const ChordState C{Q::Major, 0}, Am{Q::Minor, 9}, G7{Q::Dominant7, 7};
    // Threshold 0.6 lets shares of 0.8 and 0.7 through, but not 0.5. The result is a pitch class:
    // the root when no chord tone dominates, the bass class 0 for A minor over C, and −1 for no
    // chord.
    const Case cases[] = {
        {C, bassOf({{0, 1.0}}), 0},
        {C, bassOf({{4, 0.8}, {0, 0.2}}), 4},   // C/E
        {C, bassOf({{7, 0.7}, {0, 0.3}}), 7},   // C/G
        {C, bassOf({{4, 0.5}, {0, 0.5}}), 0},   // not dominant enough
        {C, bassOf({{2, 1.0}}), 0},             // D is no chord tone
        {Am, bassOf({{0, 1.0}}), 0},            // A minor over C: minor third
        {G7, bassOf({{5, 1.0}}), 5},            // G7 over F
        {C, bassOf({{10, 1.0}}), 0},            // B flat is no tone of C major
        {C, bassOf({}), 0},
        {ChordState{}, bassOf({{4, 1.0}}), -1},
    };
    for (const Case& c : cases) EXPECT_EQ(bassOfChord(c.chord, c.bass, 0.6), c.expected);
}

}  // namespace
