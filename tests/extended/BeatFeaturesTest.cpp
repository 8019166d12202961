// Per-beat features taken from note energies.
#include <gtest/gtest.h>

#include <cmath>

#include "extended/BeatFeatures.h"

namespace {

using namespace kalderin::extended;

// The expected classes fit (index + 10) % 12, with C as 0; index 47 gives 57 % 12 = 9.
TEST(BeatFeatures, PitchIndexZeroIsASharp) {
    EXPECT_EQ(pitchClassOfIndex(0), 10);   // A#0
    EXPECT_EQ(pitchClassOfIndex(2), 0);    // C1
    EXPECT_EQ(pitchClassOfIndex(47), 9);   // A4, 440 Hz
    EXPECT_EQ(pitchClassOfIndex(50), 0);   // C5
}

TEST(BeatFeatures, ChromaIsRootOfSummedEnergyAtUnitLengthAndBassComesFromLowNotes) {
    std::array<double, kalderin::NoteSpectrum::kBins> notes{};
    // Indices 14 and 38 are both pitch class 0, so energy[0] is 4 + 5 = 9.
    notes[14] = 4.0;   // C2, bass
    notes[38] = 5.0;   // C4
    notes[42] = 9.0;   // E4
    notes[45] = 16.0;  // G4
    notes[23] = 2.0;   // A2: the highest bass note
    notes[24] = 7.0;   // A#2: above the bass
    // Index 30 is class 4, so energy[4] keeps only the 9 of index 42.
    notes[30] = -1.0;  // negative energy counts as none
    BeatFeatures f = beatFeatures(notes);
    EXPECT_DOUBLE_EQ(f.energy[0], 9.0);
    EXPECT_DOUBLE_EQ(f.energy[4], 9.0);
    EXPECT_DOUBLE_EQ(f.energy[10], 7.0);
    // The total of 43 leaves out the negative bin; level is its square root.
    const double total = 9 + 9 + 16 + 2 + 7;
    EXPECT_DOUBLE_EQ(f.level, std::sqrt(total));
    // Chroma is the square root of each class energy over sqrt(total): sqrt(9) = 3 and sqrt(16) =
    // 4. The squares then sum to 1.
    EXPECT_NEAR(f.chroma[0], 3.0 / std::sqrt(total), 1e-15);
    EXPECT_NEAR(f.chroma[7], 4.0 / std::sqrt(total), 1e-15);
    double length = 0.0;
    for (double v : f.chroma) length += v * v;
    EXPECT_NEAR(length, 1.0, 1e-12);
    // Bass takes plain energy shares of indices 14 and 23 (total 6); index 24 is left out.
    EXPECT_DOUBLE_EQ(f.bass[0], 4.0 / 6.0);
    EXPECT_DOUBLE_EQ(f.bass[9], 2.0 / 6.0);
    EXPECT_DOUBLE_EQ(f.bass[10], 0.0);
}

TEST(BeatFeatures, SilenceGivesZerosAndMissingFramesAreSilent) {
    kalderin::NoteSpectrum spectra;
    spectra.frames.resize(1);
    spectra.frames[0][38] = 1.0;
    // Three beats are asked of a single frame; the beats without a frame come out silent.
    std::vector<BeatFeatures> beats = beatFeatures(spectra, 3);
    ASSERT_EQ(beats.size(), 3u);
    // A single note gives a chroma of exactly 1 on its class.
    EXPECT_DOUBLE_EQ(beats[0].chroma[0], 1.0);
    for (size_t t = 1; t < 3; ++t) {
        EXPECT_EQ(beats[t].level, 0.0);
        for (int pc = 0; pc < 12; ++pc) EXPECT_EQ(beats[t].chroma[pc] + beats[t].bass[pc], 0.0);
    }
}

}  // namespace
