// The built-in instrument recordings: their shape against the patch table, their levels,
// their pitch, and a loop that repeats without a click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "analysis/RealFft.h"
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

TEST_P(Instrument, ThreeFullVoicesOverAQuarteredFullScaleInputStayInRange) {
    double peak = 0.0;
    for (double v : s) peak = std::max(peak, std::fabs(v));
    const auto voice = static_cast<int32_t>(peak * c.gain * 100.0 * 0.002);
    EXPECT_LE(3 * voice + 32768 / 4, 32767) << "peak " << peak;
    // Loud enough to be heard: the peak uses most of the room it has.
    const double room = std::min(32767.0, (32767.0 - 8192.0) / (3.0 * c.gain * 100.0 * 0.002));
    EXPECT_GE(peak, 0.9 * room);
}

TEST_P(Instrument, StartsFromSilenceAndSoundsThroughTheLoop) {
    EXPECT_LT(std::fabs(s[0]), 300.0);
    double loopEnergy = 0.0;
    for (int32_t i = c.loopStart; i < c.loopEnd; ++i) loopEnergy += s[static_cast<size_t>(i)] * s[static_cast<size_t>(i)];
    const double loopRms = std::sqrt(loopEnergy / (c.loopEnd - c.loopStart));
    EXPECT_GT(loopRms, 1000.0);
}

TEST_P(Instrument, StrongestPartialOfTheLoopIsTheRecordedPitch) {
    // The loop holds whole cycles of every partial, so its DFT bins fall on them exactly.
    const int n = c.loopEnd - c.loopStart;
    kalderin::RealFft& fft = kalderin::RealFft::forSize(n);
    std::copy(s.begin() + c.loopStart, s.begin() + c.loopEnd, fft.input());
    fft.execute();
    int strongest = 1;
    for (int k = 1; k <= n / 2; ++k)
        if (std::abs(fft.output()[k]) > std::abs(fft.output()[strongest])) strongest = k;
    const double hz = static_cast<double>(strongest) * c.rate / n;
    EXPECT_NEAR(1200.0 * std::log2(hz / c.pitch), 0.0, 5.0) << hz << " Hz";
    // Nothing of note above 10 kHz, where playback at higher pitches would alias.
    double high = 0.0, total = 0.0;
    for (int k = 1; k <= n / 2; ++k) {
        const double e = std::norm(fft.output()[k]);
        total += e;
        if (static_cast<double>(k) * c.rate / n > 10000.0) high += e;
    }
    EXPECT_LT(high / total, 1e-6);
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
