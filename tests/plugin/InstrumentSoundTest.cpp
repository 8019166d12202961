// How the built-in instruments sound when played: nothing folds back when the voices
// resample them at 22050 Hz, the loops are tuned as closely as their lengths allow, and
// the three patches hold the same sustained level at the same volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <numbers>
#include <set>
#include <vector>

#include "analysis/RealFft.h"
#include "plugin/BuiltinInstruments.h"
#include "plugin/ChordVoices.h"

namespace vantor {
namespace {

constexpr const char* kChordNames[24] = {"A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#",
                                         "a", "a#", "b", "c", "c#", "d", "d#", "e", "f", "f#", "g", "g#"};

double dB(double ratio) { return 20.0 * std::log10(ratio); }

// Every tone frequency that a chord voice can take.
std::vector<float> everyToneFrequency() {
    std::set<float> tones;
    for (const char* name : kChordNames) {
        auto state = std::make_unique<PluginState>();
        setChord(*state, name);
        tones.insert(state->frequency.begin(), state->frequency.end());
    }
    return {tones.begin(), tones.end()};
}

std::unique_ptr<PluginState> stateWithBuiltins(int patch) {
    auto state = std::make_unique<PluginState>();
    loadBuiltinInstruments(*state);
    state->patch.store(patch);
    return state;
}

// Magnitudes of the loop's DFT: the loop holds whole cycles of every partial, so each
// partial sits on one bin k (k cycles per loop).
std::vector<double> loopSpectrum(int patch) {
    const PatchConstants& c = kPatches[static_cast<size_t>(patch)];
    const int n = c.loopEnd - c.loopStart;
    const RawRecording raw = builtinRecording(patch);
    kalderin::RealFft fft(n);
    for (int i = 0; i < n; ++i) {
        const size_t at = static_cast<size_t>(c.loopStart + i);
        fft.input()[i] = static_cast<int16_t>(static_cast<uint16_t>(raw.bytes[2 * at] | (raw.bytes[2 * at + 1] << 8)));
    }
    fft.execute();
    std::vector<double> magnitude(static_cast<size_t>(n / 2 + 1));
    for (size_t k = 0; k < magnitude.size(); ++k) magnitude[k] = std::abs(fft.output()[k]);
    return magnitude;
}

// Four-term Blackman-Harris window: side lobes below -92 dB, main lobe of +-4 bins.
double blackmanHarris(size_t i, size_t n) {
    const double x = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
    return 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
}

struct Played {
    std::vector<double> output;  // voice values
    double step;                 // mean phase advance per output sample, in recording samples
};

// One voice of `patch` at tone `hz` and output rate `rate`, as the mix plays it, from phase
// `start` for `count` output samples.
Played playVoice(int patch, float hz, int32_t rate, float start, size_t count) {
    const PatchConstants& c = kPatches[static_cast<size_t>(patch)];
    auto state = stateWithBuiltins(patch);
    float phase = start;
    double travelled = 0.0;
    Played played{{}, 0.0};
    for (size_t i = 0; i < count; ++i) {
        const float before = phase;
        played.output.push_back(voiceSample(*state, phase, rate, hz));
        travelled += phase >= before ? phase - before : phase - before + (c.loopEnd - c.loopStart);
    }
    played.step = travelled / static_cast<double>(count);
    return played;
}

// Where the loop's phase grid stays the same across the whole played stretch: a float phase
// rounds to a coarser grid in each higher power of two, which changes the step a little.
float quietStart(const PatchConstants& c) { return std::max(static_cast<float>(c.loopStart), 32768.0f); }

class Instruments : public ::testing::TestWithParam<int> {};

TEST_P(Instruments, NothingFoldsBackAt22050HzForAnyChordTone) {
    const int patch = GetParam();
    const PatchConstants& c = kPatches[static_cast<size_t>(patch)];
    const int loop = c.loopEnd - c.loopStart;
    const std::vector<double> partials = loopSpectrum(patch);
    const double strongestPartial = *std::max_element(partials.begin() + 1, partials.end());
    constexpr int32_t rate = 22050;
    constexpr size_t n = 8192;
    kalderin::RealFft fft(static_cast<int>(n));
    double worst = -300.0;
    float worstTone = 0.0f;
    for (float hz : everyToneFrequency()) {
        const Played played = playVoice(patch, hz, rate, quietStart(c), n);
        for (size_t i = 0; i < n; ++i) fft.input()[i] = played.output[i] * blackmanHarris(i, n);
        fft.execute();
        // Bins that the loop's own partials land on, played at the voice's step.
        std::vector<bool> expected(n / 2 + 1, false);
        for (size_t k = 1; k < partials.size(); ++k) {
            if (partials[k] < strongestPartial * 1e-4) continue;
            const double outHz = static_cast<double>(k) / loop * played.step * rate;
            if (outHz >= rate / 2.0) continue;
            const long centre = std::lround(outHz * n / rate);
            for (long b = std::max(0L, centre - 5); b <= std::min<long>(n / 2, centre + 5); ++b) expected[static_cast<size_t>(b)] = true;
        }
        for (size_t b = 0; b <= 5; ++b) expected[b] = true;  // the truncation's DC
        double strongest = 0.0, stray = 0.0;
        for (size_t b = 0; b <= n / 2; ++b) {
            const double m = std::abs(fft.output()[b]);
            strongest = std::max(strongest, m);
            if (!expected[b]) stray = std::max(stray, m);
        }
        if (dB(stray / strongest) > worst) {
            worst = dB(stray / strongest);
            worstTone = hz;
        }
    }
    std::printf("patch %d: strongest fold-back at 22050 Hz %.1f dB (tone %.2f Hz)\n", patch, worst, worstTone);
    EXPECT_LT(worst, -60.0) << "tone " << worstTone << " Hz";
}

TEST_P(Instruments, RecordingHoldsNothingAboveThePlayableBand) {
    // Played by the highest chord tone at 22050 Hz, whatever lies above this frequency of
    // the recording folds back: from the attack to the end, nothing may be there.
    const int patch = GetParam();
    const PatchConstants& c = kPatches[static_cast<size_t>(patch)];
    const RawRecording raw = builtinRecording(patch);
    const std::vector<float> tones = everyToneFrequency();
    const double edgeHz = 11025.0 * c.pitch / *std::max_element(tones.begin(), tones.end());
    constexpr size_t n = 2048;
    kalderin::RealFft fft(static_cast<int>(n));
    const auto firstAbove = static_cast<size_t>(std::ceil(edgeHz * n / c.rate));
    double strongest = 0.0, above = 0.0;
    size_t worstAt = 0;
    for (size_t start = 0; start + n <= raw.size / 2; start += n / 2) {
        for (size_t i = 0; i < n; ++i) {
            const size_t at = start + i;
            fft.input()[i] = blackmanHarris(i, n) *
                             static_cast<int16_t>(static_cast<uint16_t>(raw.bytes[2 * at] | (raw.bytes[2 * at + 1] << 8)));
        }
        fft.execute();
        for (size_t b = 1; b <= n / 2; ++b) {
            const double m = std::abs(fft.output()[b]);
            strongest = std::max(strongest, m);
            if (b >= firstAbove && m > above) {
                above = m;
                worstAt = start;
            }
        }
    }
    std::printf("patch %d: strongest content above %.0f Hz %.1f dB (at sample %zu)\n", patch, edgeHz,
                dB(above / strongest), worstAt);
    EXPECT_LT(dB(above / strongest), -60.0) << "at sample " << worstAt;
}

TEST_P(Instruments, LoopIsTunedAsCloselyAsItsLengthAllows) {
    const int patch = GetParam();
    const PatchConstants& c = kPatches[static_cast<size_t>(patch)];
    const int loop = c.loopEnd - c.loopStart;
    const std::vector<double> partials = loopSpectrum(patch);
    // The fundamental: the strongest partial, on the whole cycle count nearest the pitch.
    const size_t strongest = static_cast<size_t>(std::max_element(partials.begin() + 1, partials.end()) - partials.begin());
    const long nearest = std::lround(c.pitch * loop / c.rate);
    const double cents = 1200.0 * std::log2(static_cast<double>(strongest) * c.rate / loop / c.pitch);
    std::printf("patch %d: loop fundamental %zu cycles in %d samples, %+.2f cents from %.4f Hz\n", patch, strongest,
                loop, cents, c.pitch);
    EXPECT_EQ(static_cast<long>(strongest), nearest);
    // Nothing below the fundamental that a listener would take for the pitch (the slow
    // swell of a loop puts side bands one cycle per loop beside each partial).
    for (size_t k = 1; k < strongest * 9 / 10; ++k) EXPECT_LT(partials[k], partials[strongest] * 0.01) << "bin " << k;
}

TEST(Instruments, PatchesHoldTheSameSustainedLevelWithinThreeDecibels) {
    // Sustained level at the same volume: the loop's RMS times the patch's gain.
    std::vector<double> level;
    for (int patch = 0; patch < kPatchCount; ++patch) {
        const PatchConstants& c = kPatches[static_cast<size_t>(patch)];
        const RawRecording raw = builtinRecording(patch);
        double energy = 0.0;
        for (int32_t i = c.loopStart; i < c.loopEnd; ++i) {
            const double s = static_cast<int16_t>(static_cast<uint16_t>(raw.bytes[2 * i] | (raw.bytes[2 * i + 1] << 8)));
            energy += s * s;
        }
        level.push_back(std::sqrt(energy / (c.loopEnd - c.loopStart)) * c.gain);
        std::printf("patch %d: sustained RMS x gain %.0f (%.1f dB)\n", patch, level.back(), dB(level.back()));
    }
    const auto [quietest, loudest] = std::minmax_element(level.begin(), level.end());
    EXPECT_LT(dB(*loudest / *quietest), 3.0);
}

INSTANTIATE_TEST_SUITE_P(Patches, Instruments, ::testing::Values(0, 1, 2));

}  // namespace
}  // namespace vantor
