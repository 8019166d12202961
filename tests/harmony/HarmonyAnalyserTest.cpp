// The harmony analyser: likelihoods, bass weighting, exponents and the chord choice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "harmony/HarmonyAnalyser.h"
#include "tests/harmony/ProfileBuilders.h"

using namespace kalderin;
using namespace harmonytest;

namespace {

int argmax(const ChordRow& row) {
    int best = 0;
    for (int c = 1; c < 24; ++c)
        if (row[static_cast<size_t>(c)] > row[static_cast<size_t>(best)]) best = c;
    return best;
}

bool bitIdentical(const ScoreRows& a, const ScoreRows& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(ChordRow)) == 0);
}

}  // namespace

TEST(ChordLikelihood, ATriadIsMostLikelyItsOwnChord) {
    ChordTemplateTable t = buildChordTemplates();
    double spread = templateSpread(t);
    for (int code : {kCmajor, kAminor, kGmajor, 0, 23}) {
        ChordRow row = chordLikelihood(triadFrame(code).profile, t, spread);
        EXPECT_EQ(argmax(row), code);
        double sum = 0.0;
        for (double v : row) sum += v;
        EXPECT_NEAR(sum, 1.0, 1e-12);
    }
}

TEST(BassWeighting, ASilentBassLeavesTheRawLikelihoodUntouched) {
    auto harmonic = triadProfile({kCmajor, kAminor, kFmajor});
    HarmonyAnalyser plain(harmonic, nullptr);
    // All frames silent: levels 0, whatever the profiles hold.
    auto silentBass = profileOf({frameOfBins({binOf(0)}, 0.0), frameOfBins({binOf(9)}, 0.0), frameOfBins({}, 0.0)});
    HarmonyAnalyser withSilentBass(harmonic, silentBass);
    EXPECT_TRUE(bitIdentical(plain.rawLikelihood(), withSilentBass.rawLikelihood()));
    HarmonyAnalyser withEmptyBass(harmonic, profileOf({}));
    EXPECT_TRUE(bitIdentical(plain.rawLikelihood(), withEmptyBass.rawLikelihood()));
}

// One bass note on bin 0: its root weights are 1 for chords 0 and 12 and 0 elsewhere, 1/2
// and 0 after normalising, (1/2 + 0.2)^e and 0.2^e before normalising again. At the loudest
// level e = 1: 0.7/5.8 and 0.2/5.8. At a level of 1/32, e = (1/32)^0.2 = 1/2.
TEST(BassWeighting, RootWeightsOfOneBassFrame) {
    ScoreRows raw(2);
    for (ChordRow& row : raw) row.fill(1.0 / 24.0);
    auto bass = profileOf({frameOfBins({0}, 1.0), frameOfBins({0}, 1.0 / 32.0)});
    applyBassWeighting(raw, *bass, buildChordTemplates());
    const double loud[2] = {0.7 / 5.8, 0.2 / 5.8};
    const double quietSum = 2 * std::sqrt(0.7) + 22 * std::sqrt(0.2);
    const double quiet[2] = {std::sqrt(0.7) / quietSum, std::sqrt(0.2) / quietSum};
    for (size_t c = 0; c < 24; ++c) {
        const bool onRoot = c == 0 || c == 12;
        EXPECT_NEAR(raw[0][c], loud[onRoot ? 0 : 1], 1e-15) << c;
        EXPECT_NEAR(raw[1][c], quiet[onRoot ? 0 : 1], 1e-15) << c;
    }
}

TEST(BassWeighting, TheBassRootDecidesBetweenRelatedChords) {
    // C E only: C major and A minor both fit; the bass note chooses.
    auto harmonic = profileOf({frameOfBins({binOf(0), binOf(4)}), frameOfBins({binOf(0), binOf(4)})});
    auto bass = profileOf({frameOfBins({binOf(0)}), frameOfBins({binOf(9)})});
    HarmonyAnalyser analyser(harmonic, bass);
    HarmonyAnalyser plain(harmonic, nullptr);
    const ScoreRows& raw = analyser.rawLikelihood();
    EXPECT_GT(raw[0][kCmajor] / raw[0][kAminor], plain.rawLikelihood()[0][kCmajor] / plain.rawLikelihood()[0][kAminor]);
    EXPECT_GT(raw[1][kAminor], raw[1][kCmajor]);
}

TEST(BassWeighting, AQuietBassFrameWeighsLess) {
    auto harmonic = profileOf({frameOfBins({binOf(0), binOf(4)}), frameOfBins({binOf(0), binOf(4)})});
    auto bass = profileOf({frameOfBins({binOf(9)}, 1.0), frameOfBins({binOf(9)}, 0.01)});
    HarmonyAnalyser analyser(harmonic, bass);
    const ScoreRows& raw = analyser.rawLikelihood();
    EXPECT_GT(raw[0][kAminor] / raw[0][kCmajor], raw[1][kAminor] / raw[1][kCmajor]);
}

TEST(BassWeighting, BassFramesBeyondTheHarmonicFramesAreIgnored) {
    auto harmonic = triadProfile({kCmajor});
    auto bass = profileOf({frameOfBins({binOf(0)}), frameOfBins({binOf(9)}), frameOfBins({binOf(5)})});
    HarmonyAnalyser analyser(harmonic, bass);
    EXPECT_EQ(analyser.rawLikelihood().size(), 1u);
}

struct ExponentCase {
    const char* name;
    int frames;
    bool useGlobalKey, useRepetition;
    double exponent;
};

class AnalyserExponent : public testing::TestWithParam<ExponentCase> {};

TEST_P(AnalyserExponent, BeforeTheFinalRoot) {
    const ExponentCase& c = GetParam();
    std::vector<int> codes = {kCmajor, kFmajor, kGmajor, kAminor};
    codes.resize(static_cast<size_t>(c.frames), kCmajor);
    HarmonyAnalyser analyser(triadProfile(codes), nullptr);
    EXPECT_TRUE(analyser.analyse(c.useGlobalKey, c.useRepetition));
    EXPECT_DOUBLE_EQ(analyser.exponentBeforeRoot(), c.exponent);
    EXPECT_NEAR(analyser.scoreExponent(), 1.0, 1e-15);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnalyserExponent,
                         testing::Values(ExponentCase{"Bars", 4, true, false, 4.8},
                                         ExponentCase{"Chords", 4, false, true, 7.68},
                                         ExponentCase{"BarsOneFrame", 1, true, false, 2.0},
                                         ExponentCase{"ChordsOneFrame", 1, false, true, 3.2}),
                         [](const testing::TestParamInfo<ExponentCase>& info) { return std::string(info.param.name); });

// With no key evidence (a silent frame: every key window is silent) all chords are equally
// likely in key, and nothing but the square of the key prior and its root touches the
// raw likelihood: the final scores are the raw likelihood again.
TEST(HarmonyAnalyser, TheFinalRootUndoesTheCombinedPower) {
    for (bool globalKey : {true, false}) {
        HarmonyAnalyser analyser(profileOf({triadFrame(kCmajor, 0.0)}), nullptr);
        analyser.analyse(globalKey, false);
        for (size_t c = 0; c < 24; ++c)
            EXPECT_NEAR(analyser.finalScores(0)[c], analyser.rawLikelihood()[0][c], 1e-15) << c;
    }
}

// Key 0 (major, tonic bin 0) holds chords 12, 2, 4, 17, 19 and 9; key 12 (its relative minor)
// 2, 16, 17 and 9. Raw scores 1/2 on chord 12 and 1/4 on chords 2 and 0 are squared and
// weighted by the probability of the keys each chord belongs to.
TEST(KeyPrior, SquaresTheRawLikelihoodUnderTheKeyWeights) {
    ScoreRows raw(1, ChordRow{});
    raw[0][12] = 0.5, raw[0][2] = 0.25, raw[0][0] = 0.25;
    struct Row {
        double key0, key12;
        double chord12, chord2;
    };
    // Only key 0: 1/4 and 1/16 of 5/16. Half and half: chord 2 is in both keys, chord 12 in one.
    for (Row row : {Row{1.0, 0.0, 0.8, 0.2}, Row{0.5, 0.5, 2.0 / 3.0, 1.0 / 3.0}}) {
        KeyDistribution keys{};
        keys[0] = row.key0, keys[12] = row.key12;
        ScoreRows working = raw;
        applyKeyPrior(working, raw, keyChordSet(), &keys, {});
        ChordRow want{};
        want[12] = row.chord12, want[2] = row.chord2;
        for (size_t c = 0; c < 24; ++c) EXPECT_NEAR(working[0][c], want[c], 1e-15) << row.key0 << " " << c;
    }
}

// The chain on two frames with scores on chords 0 and 1 only: (3/4, 1/4) then (1/4, 3/4).
// Forward message of frame 1, times 24: 3/4 / 300 + 1/4 / 600 for chord 0 (0.07), 3/4 / 600
// + 1/4 / 300 for chord 1 (0.05), 1/600 for the others (0.04). The backward message of frame
// 0 mirrors it (0.05, 0.07, 0.04). The result squares each score and weights it by the
// fifth roots of both messages: 9 (5/7)^0.2 against 1 on frame 0, mirrored on frame 1.
TEST(ForwardBackward, TwoFramesByHand) {
    ScoreRows working(2, ChordRow{});
    working[0][0] = 0.75, working[0][1] = 0.25;
    working[1][0] = 0.25, working[1][1] = 0.75;
    ScoreRows forward, backward;
    forwardBackward(working, forward, backward);
    ASSERT_EQ(forward.size(), 2u);
    ASSERT_EQ(backward.size(), 2u);
    for (size_t c = 0; c < 24; ++c) {
        EXPECT_NEAR(forward[0][c], 1.0 / 24, 1e-15);
        EXPECT_NEAR(backward[1][c], 1.0 / 24, 1e-15);
        EXPECT_NEAR(forward[1][c], c == 0 ? 0.07 : c == 1 ? 0.05 : 0.04, 1e-15) << c;
        EXPECT_NEAR(backward[0][c], c == 0 ? 0.05 : c == 1 ? 0.07 : 0.04, 1e-15) << c;
    }
    const double strong = 9 * std::pow(5.0 / 7.0, 0.2);
    EXPECT_NEAR(working[0][0], strong / (strong + 1), 1e-15);
    EXPECT_NEAR(working[0][1], 1 / (strong + 1), 1e-15);
    EXPECT_NEAR(working[1][1], strong / (strong + 1), 1e-15);
    EXPECT_NEAR(working[1][0], 1 / (strong + 1), 1e-15);
    for (size_t c = 2; c < 24; ++c) EXPECT_EQ(working[0][c] + working[1][c], 0.0) << c;
}

// Three frames, the middle one undecided (1/2, 1/2): its forward message is that of the
// two-frame case (0.07, 0.05), its backward message the mirror (0.05, 0.07), so it stays
// undecided; the last frame's forward message carries both earlier frames.
TEST(ForwardBackward, ThreeFramesByHand) {
    ScoreRows working(3, ChordRow{});
    working[0][0] = 0.75, working[0][1] = 0.25;
    working[1][0] = 0.5, working[1][1] = 0.5;
    working[2][0] = 0.25, working[2][1] = 0.75;
    ScoreRows forward, backward;
    forwardBackward(working, forward, backward);
    // Before normalising, forward[2] is 1/2 * 0.07 / 300 + 1/2 * 0.05 / 600 for chord 0, the
    // mirror for chord 1, and (0.035 + 0.025) / 600 for the others.
    const double f0 = 0.035 / 300 + 0.025 / 600, f1 = 0.035 / 600 + 0.025 / 300, fo = 0.06 / 600;
    const double total = f0 + f1 + 22 * fo;
    EXPECT_NEAR(forward[2][0], f0 / total, 1e-15);
    EXPECT_NEAR(forward[2][1], f1 / total, 1e-15);
    EXPECT_NEAR(forward[2][5], fo / total, 1e-15);
    EXPECT_NEAR(working[1][0], 0.5, 1e-15);
    EXPECT_NEAR(working[1][1], 0.5, 1e-15);
}

TEST(HarmonyAnalyser, FindsTheChordsOfAProgression) {
    std::vector<int> codes = {kCmajor, kFmajor, kGmajor, kCmajor, kAminor, kDminor, kGmajor, kCmajor};
    for (bool chords : {false, true}) {
        HarmonyAnalyser analyser(triadProfile(codes), nullptr);
        analyser.analyse(!chords, chords);
        ASSERT_EQ(analyser.frameCount(), 8);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(argmax(analyser.finalScores(i)), codes[static_cast<size_t>(i)]) << i;
            double sum = 0.0;
            for (double v : analyser.finalScores(i)) sum += v;
            EXPECT_NEAR(sum, 1.0, 1e-12);
        }
    }
}

TEST(HarmonyAnalyser, AFrameWithoutLevelStillGetsScores) {
    // F and G together belong to C major alone, so the silent frame's key windows find a key.
    std::vector<PitchClassProfile::Frame> frames = {triadFrame(kCmajor), triadFrame(kCmajor, 0.0), triadFrame(kFmajor),
                                                    triadFrame(kGmajor), triadFrame(kCmajor)};
    HarmonyAnalyser analyser(profileOf(frames), nullptr);
    analyser.analyse(false, true);
    EXPECT_EQ(analyser.level(1), 0.0);
    EXPECT_EQ(argmax(analyser.finalScores(1)), kCmajor);
}

TEST(HarmonyAnalyser, NoFramesDoNothing) {
    HarmonyAnalyser analyser(profileOf({}), nullptr);
    EXPECT_TRUE(analyser.analyse(false, true));
    EXPECT_EQ(analyser.frameCount(), 0);
}

TEST(HarmonyAnalyser, ALongSilenceDoesNotWipeOutTheChordsOfThePiece) {
    // Twenty silent bars: the first ones have no sound in any key window around them.
    std::vector<PitchClassProfile::Frame> frames(20, triadFrame(kCmajor, 0.0));
    std::vector<int> codes = {kCmajor, kFmajor, kGmajor, kCmajor, kAminor, kDminor, kGmajor, kCmajor};
    for (int c : codes) frames.push_back(triadFrame(c));
    HarmonyAnalyser analyser(profileOf(frames), nullptr);
    analyser.analyse(false, true);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(argmax(analyser.finalScores(20 + i)), codes[static_cast<size_t>(i)]) << i;
    // A silent frame far from any sound is scored from its own (borrowed) profile alone.
    ChordRow rawSquared = analyser.rawLikelihood()[0];
    for (double& v : rawSquared) v *= v;
    normaliseRow(rawSquared);
    for (size_t c = 0; c < 24; ++c) EXPECT_NEAR(analyser.keyedScores(0)[c], rawSquared[c], 1e-15) << c;
}
