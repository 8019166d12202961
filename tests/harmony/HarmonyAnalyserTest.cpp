// The harmony analyser: likelihoods, bass weighting, exponents and the chord choice.
#include <gtest/gtest.h>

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

TEST(HarmonyAnalyser, TheFinalRootUndoesTheCombinedPower) {
    // One frame: the final scores are the keyed scores raised to 1/2, normalised.
    auto profile = triadProfile({kCmajor});
    HarmonyAnalyser analyser(profile, nullptr);
    analyser.analyse(true, false);
    ChordRow expected = analyser.keyedScores(0);
    for (double& v : expected) v = std::pow(v, 0.5);
    normaliseRow(expected);
    for (size_t c = 0; c < 24; ++c) EXPECT_DOUBLE_EQ(analyser.finalScores(0)[c], expected[c]) << c;
}

TEST(HarmonyAnalyser, KeyPriorSquaresTheRawLikelihoodUnderTheKeyWeights) {
    auto profile = triadProfile({kCmajor, kGmajor});
    HarmonyAnalyser analyser(profile, nullptr);
    analyser.analyse(true, false);
    // Each chord is weighted by the total probability of the keys it belongs to.
    const KeyDistribution& keys = analyser.keys().global();
    ChordRow expected{};
    for (size_t c = 0; c < 24; ++c) {
        double inKey = 0.0;
        for (size_t k = 0; k < 24; ++k)
            for (int member : analyser.keyChords()[k])
                if (member == static_cast<int>(c)) inKey += keys[k];
        expected[c] = analyser.rawLikelihood()[0][c] * analyser.rawLikelihood()[0][c] * inKey;
    }
    normaliseRow(expected);
    for (size_t c = 0; c < 24; ++c) EXPECT_NEAR(analyser.keyedScores(0)[c], expected[c], 1e-15) << c;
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
    std::vector<PitchClassProfile::Frame> frames = {triadFrame(kCmajor), triadFrame(kCmajor, 0.0), triadFrame(kGmajor)};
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
