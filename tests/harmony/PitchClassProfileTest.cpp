// Folding note spectra onto pitch classes: values, levels and the silent-frame rules.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "harmony/PitchClassProfile.h"
#include "tests/harmony/ProfileBuilders.h"

using namespace kalderin;
using harmonytest::spectrumOf;

TEST(FoldToProfile, OctavesMeetInOneBinAndTheFrameHasUnitLength) {
    // Pitch 2 and 14 are both C (bin 2); pitch 9 is G (bin 9).
    NoteSpectrum s = spectrumOf(1, {{0, 2, 1.0}, {0, 14, 3.0}, {0, 9, 5.0}});
    auto p = foldToProfile(s, 0.0);
    ASSERT_EQ(p->frameCount(), 1);
    const auto& f = p->frames[0];
    // Bins hold sqrt(energy) / sqrt(total energy): 2 -> sqrt(4/9), 9 -> sqrt(5/9).
    EXPECT_DOUBLE_EQ(f.profile[2], std::sqrt(4.0) / 3.0);
    EXPECT_DOUBLE_EQ(f.profile[9], std::sqrt(5.0) / 3.0);
    double len = 0.0;
    for (double v : f.profile) len += v * v;
    EXPECT_NEAR(len, 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(f.level, 1.0);  // the only frame is the loudest
}

TEST(FoldToProfile, SlopeWeightsHigherBinsExponentially) {
    NoteSpectrum s = spectrumOf(1, {{0, 0, 1.0}, {0, 12, 1.0}, {0, 5, 1.0}});
    const double slope = std::log(2.0) / 12.0;  // one octave doubles the weight
    auto p = foldToProfile(s, slope);
    // Bin 0 gets 1 + 2 = 3, bin 5 gets 2^(5/12).
    double b5 = std::exp(slope * 5);
    EXPECT_NEAR(p->frames[0].profile[0] / p->frames[0].profile[5], std::sqrt(3.0 / b5), 1e-12);
}

TEST(FoldToProfile, LevelsAreRelativeToTheLoudestFrame) {
    NoteSpectrum s = spectrumOf(3, {{0, 2, 4.0}, {1, 2, 16.0}, {2, 2, 1.0}});
    auto p = foldToProfile(s, 0.0);
    ASSERT_EQ(p->frameCount(), 3);
    EXPECT_DOUBLE_EQ(p->frames[0].level, 0.5);
    EXPECT_DOUBLE_EQ(p->frames[1].level, 1.0);
    EXPECT_DOUBLE_EQ(p->frames[2].level, 0.25);
}

// Frames are written as a pattern: '.' silent, a letter is a sounding frame
// whose only pitch is that letter's bin ('a' = bin 0, 'b' = bin 1, ...).
struct SilenceCase {
    const char* name;
    std::string frames;
    std::string expected;  // the bin letter each kept frame's profile holds
    std::string expectedLevels;  // '0' silent, '1' sounding
};

class FoldSilentFrames : public testing::TestWithParam<SilenceCase> {};

TEST_P(FoldSilentFrames, FollowTheNeighbourRules) {
    const SilenceCase& c = GetParam();
    NoteSpectrum s;
    s.frames.assign(c.frames.size(), {});
    for (size_t i = 0; i < c.frames.size(); ++i)
        if (c.frames[i] != '.') s.frames[i][static_cast<size_t>(c.frames[i] - 'a')] = 1.0;

    auto p = foldToProfile(s, 0.0);
    ASSERT_EQ(p->frames.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
        const auto& f = p->frames[i];
        if (c.expected[i] == '.') {
            for (double v : f.profile) EXPECT_EQ(v, 0.0) << "frame " << i;
        } else {
            EXPECT_EQ(f.profile[static_cast<size_t>(c.expected[i] - 'a')], 1.0) << "frame " << i;
        }
        EXPECT_EQ(f.level, c.expectedLevels[i] == '1' ? 1.0 : 0.0) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FoldSilentFrames,
    testing::Values(SilenceCase{"LeadingTakeFirstSounding", "..cd", "cccd", "0011"},
                    SilenceCase{"InnerTakePreviousInOrder", "c..d", "cccd", "1001"},
                    SilenceCase{"TrailingAreRemoved", "cd..", "cd", "11"},
                    SilenceCase{"AllRulesTogether", ".c.d.e..", "cccdde", "010101"},
                    SilenceCase{"AllSilentKeepsEveryFrame", "...", "...", "000"},
                    SilenceCase{"NoFrames", "", "", ""}),
    [](const testing::TestParamInfo<SilenceCase>& info) { return std::string(info.param.name); });
