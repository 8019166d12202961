// The built-in instrument recordings: their shape against the patch table, their levels,
// their pitch, and a loop that repeats without a click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "plugin/BuiltinInstruments.h"
#include "tests/plugin/SpectrumProbe.h"

namespace vantor {
namespace {

std::vector<double> decoded(int patch) {
    const RawRecording raw = builtinRecording(patch);
    std::vector<double> out(raw.size / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(static_cast<uint16_t>(raw.bytes[2 * i] | (raw.bytes[2 * i + 1] << 8)));
    return out;
}

// The loop as a voice plays it across its seam: the end of the loop, then its start again.
std::vector<double> acrossSeam(const std::vector<double>& s, const PatchConstants& c, size_t w) {
    std::vector<double> joined(s.begin() + (c.loopEnd - static_cast<int32_t>(w)), s.begin() + c.loopEnd);
    joined.insert(joined.end(), s.begin() + c.loopStart, s.begin() + c.loopStart + static_cast<int32_t>(w));
    return joined;
}

class Instrument : public ::testing::TestWithParam<int> {
protected:
    const PatchConstants& c = kPatches[static_cast<size_t>(GetParam())];
    std::vector<double> s = decoded(GetParam());
};

TEST_P(Instrument, HasTheTablesSampleCount) {
    EXPECT_EQ(s.size(), static_cast<size_t>(c.sampleCount));
    EXPECT_EQ(builtinRecording(GetParam()).size, 2u * static_cast<size_t>(c.sampleCount));
}

double roomOf(const PatchConstants& c) {
    return std::min(32767.0, (32767.0 - 8192.0) / (3.0 * c.gain * 100.0 * 0.002));
}

TEST_P(Instrument, ThreeFullVoicesOverAQuarteredFullScaleInputStayInRange) {
    double peak = 0.0;
    for (double v : s) peak = std::max(peak, std::fabs(v));
    const auto voice = static_cast<int32_t>(peak * c.gain * 100.0 * 0.002);
    EXPECT_LE(3 * voice + 32768 / 4, 32767) << "peak " << peak;
}

TEST(Instrument, ThePatchThatSetsTheSharedLevelUsesMostOfItsRoom) {
    // The patches share one sustained level; the one whose peak limits it is loud.
    double mostUsed = 0.0;
    for (int patch = 0; patch < kPatchCount; ++patch) {
        double peak = 0.0;
        for (double v : decoded(patch)) peak = std::max(peak, std::fabs(v));
        mostUsed = std::max(mostUsed, peak / roomOf(kPatches[static_cast<size_t>(patch)]));
    }
    EXPECT_GE(mostUsed, 0.9);
}

TEST_P(Instrument, StartsFromSilenceAndSoundsThroughTheLoop) {
    EXPECT_LT(std::fabs(s[0]), 300.0);
    double loopEnergy = 0.0;
    for (int32_t i = c.loopStart; i < c.loopEnd; ++i) loopEnergy += s[static_cast<size_t>(i)] * s[static_cast<size_t>(i)];
    const double loopRms = std::sqrt(loopEnergy / (c.loopEnd - c.loopStart));
    EXPECT_GT(loopRms, 1000.0);
}

TEST_P(Instrument, LoopSeamIsAsCleanAsTheLoopItself) {
    constexpr size_t w = 128;
    constexpr double cutoff = 12000.0;
    double interior = 0.0;
    for (size_t at = static_cast<size_t>(c.loopStart); at + w <= static_cast<size_t>(c.loopEnd); at += w / 2)
        interior = std::max(interior, test::highBandEnergy(s, c.rate, at, w, cutoff));
    std::vector<double> seam = acrossSeam(s, c, w);
    EXPECT_LE(test::highBandEnergy(seam, c.rate, w / 2, w, cutoff), 3.0 * interior);
    // The probe does hear a small click: a step of 200 (under 1% of full scale) at the seam.
    for (size_t i = w; i < seam.size(); ++i) seam[i] += 200.0;
    EXPECT_GT(test::highBandEnergy(seam, c.rate, w / 2, w, cutoff), 20.0 * interior);
}

INSTANTIATE_TEST_SUITE_P(Patches, Instrument, ::testing::Values(0, 1, 2));

TEST(Instrument, ShortLoopRecordingRunsOnPeriodicallyPastItsLoopEnd) {
    // Patch 1's loop ends inside the recording: the samples after it continue the loop.
    const PatchConstants& c = kPatches[1];
    const std::vector<double> s = decoded(1);
    for (int32_t j = 0; j < 300; ++j)
        ASSERT_NEAR(s[static_cast<size_t>(c.loopEnd + j)], s[static_cast<size_t>(c.loopStart + j)], 1.0) << j;
}

TEST(Instrument, UnknownPatchHasNoRecording) {
    EXPECT_EQ(builtinRecording(3).bytes, nullptr);
    EXPECT_EQ(builtinRecording(-1).size, 0u);
}

}  // namespace
}  // namespace vantor
