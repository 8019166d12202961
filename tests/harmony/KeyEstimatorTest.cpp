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

// Two frames: bin 0 at level 1, bin 5 at level 1/2. The level-weighted RMS profile is
// (sqrt(1/2), sqrt(1/8)) on bins 0 and 5, i.e. (2, 1)/sqrt(5) at unit length; each key
// template holds 1/sqrt(7) on its seven scale bins, and 14 keys hold each bin, so key k
// gets (2 [bin 0 in k] + [bin 5 in k]) / 42.
TEST(KeyEstimator, WindowDistributionOfTheLevelWeightedRms) {
    auto profile = profileOf({frameOfBins({0}, 1.0), frameOfBins({5}, 0.5)});
    KeyEstimator keys;
    bool hasProfile = false;
    KeyDistribution p = keys.windowDistribution(*profile, 0, 2, &hasProfile);
    EXPECT_TRUE(hasProfile);
    const int major[7] = {0, 2, 4, 5, 7, 9, 11}, minor[7] = {0, 2, 4, 5, 8, 9, 11};
    for (int k = 0; k < 24; ++k) {
        auto holds = [&](int bin) {
            for (int step : k < 12 ? major : minor)
                if ((k % 12 + step) % 12 == bin) return 1.0;
            return 0.0;
        };
        EXPECT_NEAR(p[static_cast<size_t>(k)], (2 * holds(0) + holds(5)) / 42.0, 1e-15) << k;
    }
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
    }
}

// Forty frames holding only bin 0 (B flat), which every key with that bin shares equally
// (ambiguity exactly 1), but for an A minor triad at frame 17: F major alone holds B flat,
// A, C and E. Windows reach
// at most 32 frames: from frame 0 (clipped at the start) up to frame 16, so its record stays
// the one-frame window; from frame 33 the even window of 32 reaches back to frame 17.
TEST(KeyEstimator, LocalKeyWindowsSpanAtMostThirtyTwoFrames) {
    std::vector<PitchClassProfile::Frame> frames(40, frameOfBins({0}));
    frames[17] = triadFrame(kAminor);
    auto profile = profileOf(frames);
    KeyEstimator keys;
    keys.estimate(*profile);
    const LocalKey& first = keys.local()[0];
    EXPECT_EQ(first.start, 0);
    EXPECT_EQ(first.length, 1);
    EXPECT_EQ(first.ambiguity, 1.0);
    const LocalKey& late = keys.local()[33];
    EXPECT_EQ(late.start, 17);
    EXPECT_EQ(late.length, 23);
    EXPECT_LT(late.ambiguity, 1.0);
    EXPECT_EQ(late.key, binOf(5));  // F major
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
