// Key estimation: global key, local keys with their windows, and the tie rules.
#include <gtest/gtest.h>

#include "harmony/KeyEstimator.h"
#include "tests/harmony/ProfileBuilders.h"

using namespace kalderin;
using namespace harmonytest;

TEST(KeyOfDistribution, FirstLargestWinsAndAmbiguityComparesTheTopTwo) {
    KeyDistribution p{};
    p[4] = 0.4, p[9] = 0.4, p[1] = 0.2;
    EXPECT_EQ(keyOf(p), 4);
    EXPECT_DOUBLE_EQ(ambiguityOf(p), 1.0);  // a tie at the top is fully ambiguous
    p[9] = 0.1;
    EXPECT_DOUBLE_EQ(ambiguityOf(p), 0.5);
    EXPECT_EQ(ambiguityOf(KeyDistribution{}), 1.0);
    EXPECT_EQ(keyOf(KeyDistribution{}), 0);
}

TEST(KeyEstimator, GlobalKeyOfAPrimaryChordProgression) {
    // C major is key 2 (tonic bin 2).
    auto profile = triadProfile({kCmajor, kFmajor, kGmajor, kCmajor});
    KeyEstimator keys;
    keys.estimate(*profile);
    EXPECT_EQ(keyOf(keys.global()), 2);
    double sum = 0.0;
    for (double v : keys.global()) sum += v;
    EXPECT_NEAR(sum, 1.0, 1e-12);
}

TEST(KeyEstimator, LocalKeysFollowAModulationAndWindowsStayInsideThePiece) {
    // Eight bars in C major, then eight in E major (key 6: tonic E is bin 6).
    const int eMajor = 12 + binOf(4), aMajor = 12 + binOf(9), bMajor = 12 + binOf(11);
    std::vector<int> codes;
    for (int r = 0; r < 2; ++r) codes.insert(codes.end(), {kCmajor, kFmajor, kGmajor, kCmajor});
    for (int r = 0; r < 2; ++r) codes.insert(codes.end(), {eMajor, aMajor, bMajor, eMajor});
    auto profile = triadProfile(codes);
    KeyEstimator keys;
    keys.estimate(*profile);
    const int n = static_cast<int>(codes.size());
    ASSERT_EQ(keys.local().size(), codes.size());
    EXPECT_EQ(keys.local()[1].key, 2);
    EXPECT_EQ(keys.local()[n - 2].key, 6);
    for (int t = 0; t < n; ++t) {
        const LocalKey& k = keys.local()[static_cast<size_t>(t)];
        EXPECT_GE(k.start, 0);
        EXPECT_LE(k.start, t);
        EXPECT_GT(k.start + k.length, t);
        EXPECT_LE(k.start + k.length, n);
        EXPECT_LE(k.length, 32);
        EXPECT_DOUBLE_EQ(k.ambiguity, ambiguityOf(k.probabilities));
    }
}

TEST(KeyEstimator, EqualAmbiguityKeepsTheSingleFrameWindow) {
    // Every window of identical frames has the same distribution: nothing is strictly
    // better. Values of 0.5 keep every RMS profile exact (C D E F#: only G major holds all four).
    PitchClassProfile::Frame f;
    for (int b : {2, 4, 6, 8}) f.profile[static_cast<size_t>(b)] = 0.5;
    f.level = 1.0;
    auto profile = profileOf(std::vector<PitchClassProfile::Frame>(5, f));
    KeyEstimator keys;
    keys.estimate(*profile);
    ASSERT_LT(keys.local()[0].ambiguity, 1.0);
    for (int t = 0; t < 5; ++t) {
        EXPECT_EQ(keys.local()[static_cast<size_t>(t)].start, t);
        EXPECT_EQ(keys.local()[static_cast<size_t>(t)].length, 1);
    }
}

TEST(KeyEstimator, ASilentFrameTakesItsKeyFromAWindowWithSound) {
    // Level 0 gives the frame no weight: its own window has no profile and ambiguity 1.
    std::vector<PitchClassProfile::Frame> frames = {triadFrame(kCmajor), triadFrame(kCmajor, 0.0),
                                                    triadFrame(kGmajor), triadFrame(kFmajor)};
    auto profile = profileOf(frames);
    KeyEstimator keys;
    keys.estimate(*profile);
    const LocalKey& silent = keys.local()[1];
    EXPECT_GT(silent.length, 1);
    EXPECT_LT(silent.ambiguity, 1.0);
}

TEST(KeyEstimator, NoFramesGiveNoKeys) {
    KeyEstimator keys;
    keys.estimate(PitchClassProfile{});
    EXPECT_TRUE(keys.local().empty());
    for (double v : keys.global()) EXPECT_EQ(v, 0.0);
}
