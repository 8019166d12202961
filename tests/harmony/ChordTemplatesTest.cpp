// Chord and key templates, their spread, and the chord sets of the keys.
#include <gtest/gtest.h>

#include <cmath>

#include "harmony/ChordTemplates.h"
#include "result/ChordNames.h"

using namespace kalderin;

namespace {
const double kNorm = std::sqrt(1.2 * 1.2 + 0.8 * 0.8 + 1.0 + 0.4 * 0.4 + 0.2 * 0.2);
}

TEST(ChordTemplates, MinorAndMajorRowsCarryTheFiveWeightsFromTheirRoot) {
    ChordTemplateTable t = buildChordTemplates();
    // Minor chord on bin 5 and major chord on bin 9 (wrapping round the octave).
    ProfileRow minor{}, major{};
    minor[5] = 1.2, minor[8] = 0.8, minor[0] = 1.0, minor[3] = 0.4, minor[4] = 0.2;
    major[9] = 1.2, major[1] = 0.8, major[4] = 1.0, major[7] = 0.4, major[8] = 0.2;
    for (size_t b = 0; b < 12; ++b) {
        EXPECT_NEAR(t[5][b], minor[b] / kNorm, 1e-15) << b;
        EXPECT_NEAR(t[12 + 9][b], major[b] / kNorm, 1e-15) << b;
    }
}

TEST(ChordTemplates, RootRowsAreSingleBins) {
    ChordTemplateTable t = buildChordTemplates();
    for (int c = 0; c < 24; ++c)
        for (int b = 0; b < 12; ++b) EXPECT_EQ(t[static_cast<size_t>(24 + c)][static_cast<size_t>(b)], b == c % 12 ? 1.0 : 0.0);
}

TEST(ChordTemplates, SpreadIsTheDistanceBetweenMinorAndMajorOfOneRoot) {
    // The nearest chords differ only in their third: 2 * 0.8^2 / |row|^2.
    EXPECT_NEAR(templateSpread(buildChordTemplates()), 2 * 0.64 / (kNorm * kNorm), 1e-15);
}

TEST(KeyTemplates, MajorAndHarmonicMinorScales) {
    KeyTemplateTable t = buildKeyTemplates();
    const double v = 1.0 / std::sqrt(7.0);
    // Key 3 major: bins 3 5 7 8 10 0 2. Key 12 + 3 (its relative harmonic minor): 3 5 7 8 11 0 2.
    const ProfileRow major = {v, 0, v, v, 0, v, 0, v, v, 0, v, 0};
    const ProfileRow minor = {v, 0, v, v, 0, v, 0, v, v, 0, 0, v};
    for (size_t b = 0; b < 12; ++b) {
        EXPECT_NEAR(t[3][b], major[b], 1e-15) << b;
        EXPECT_NEAR(t[15][b], minor[b], 1e-15) << b;
    }
}

TEST(KeyChordSet, KeysZeroAndTwelve) {
    KeyChordSets sets = keyChordSet();
    EXPECT_EQ(sets[0], (std::vector<int>{12, 2, 4, 17, 19, 9}));
    EXPECT_EQ(sets[12], (std::vector<int>{2, 16, 17, 9}));
}

TEST(KeyChordSet, OtherKeysAreShiftedCopiesKeepingTheChordType) {
    KeyChordSets sets = keyChordSet();
    // C major is key 2: C d e F G a.
    std::vector<std::string> cMajor, aMinor;
    for (int c : sets[2]) cMajor.push_back(chordName(c));
    for (int c : sets[12 + 2]) aMinor.push_back(chordName(c));
    EXPECT_EQ(cMajor, (std::vector<std::string>{"C", "d", "e", "F", "G", "a"}));
    EXPECT_EQ(aMinor, (std::vector<std::string>{"d", "E", "F", "a"}));
    // Key 11 wraps round: roots 11, 1, 3, 4, 6, 8.
    EXPECT_EQ(sets[11], (std::vector<int>{23, 1, 3, 16, 18, 8}));
}
