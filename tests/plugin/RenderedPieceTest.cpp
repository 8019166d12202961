// A short synthesised piece played through the core as Winamp would (blocks of 576 frames,
// position counted from the samples) with a hand-written chord sequence: the chord tones
// sound in their stretches and nowhere else, and the music underneath is kept at a quarter.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "plugin/BuiltinInstruments.h"
#include "plugin/SequenceParser.h"
#include "plugin/SimulatedPlayback.h"
#include "tests/plugin/SpectrumProbe.h"

namespace vantor {
namespace {

constexpr int32_t kRate = 44100;

struct Chord {
    double a, b, c;
};
constexpr Chord kAMinor{440.0, 523.2511, 659.2551};
// Neither chord's tones nor their harmonics fall on the other's tones.
constexpr Chord kDSharpMajor{622.2540, 783.9909, 932.3275};

// The piece: a bass line (A2 then D#3) in both channels, quiet enough not to mask the chord.
std::vector<int16_t> bassLine(double seconds) {
    const auto frames = static_cast<size_t>(seconds * kRate);
    std::vector<int16_t> out(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double hz = t < 2.5 ? 110.0 : 155.5635;
        const auto v = static_cast<int16_t>(std::lround(6000.0 * std::sin(2.0 * std::numbers::pi * hz * t)));
        out[2 * i] = v;
        out[2 * i + 1] = v;
    }
    return out;
}

std::vector<double> leftChannel(const std::vector<int16_t>& stereo) {
    std::vector<double> left(stereo.size() / 2);
    for (size_t i = 0; i < left.size(); ++i) left[i] = stereo[2 * i];
    return left;
}

double chordLevel(const std::vector<double>& x, double from, double to, const Chord& chord) {
    const auto start = static_cast<size_t>(from * kRate);
    const auto length = static_cast<size_t>((to - from) * kRate);
    return std::min({test::toneLevel(x, kRate, start, length, chord.a), test::toneLevel(x, kRate, start, length, chord.b),
                     test::toneLevel(x, kRate, start, length, chord.c)});
}

double strongestOf(const std::vector<double>& x, double from, double to, const Chord& chord) {
    const auto start = static_cast<size_t>(from * kRate);
    const auto length = static_cast<size_t>((to - from) * kRate);
    return std::max({test::toneLevel(x, kRate, start, length, chord.a), test::toneLevel(x, kRate, start, length, chord.b),
                     test::toneLevel(x, kRate, start, length, chord.c)});
}

class RenderedPiece : public ::testing::TestWithParam<int> {};

TEST_P(RenderedPiece, ChordTonesSoundAtTheirTimes) {
    auto state = std::make_unique<PluginState>();
    loadBuiltinInstruments(*state);
    state->patch.store(GetParam());
    const std::string text = "{0.5, a}{2.5, D#}{4.5, ?}";
    setSequence(*state, text.data(), text.size());

    const std::vector<int16_t> input = bassLine(5.5);
    std::vector<int16_t> output = input;
    SimulatedPlayback playback(*state, kRate, 2);
    playback.play(output.data(), static_cast<int64_t>(output.size() / 2));
    EXPECT_EQ(playback.framesPlayed(), static_cast<int64_t>(output.size() / 2));
    const std::vector<double> left = leftChannel(output);

    // Before the first chord and after "?" the music is only quartered. A block's time is
    // that of its start, so a chord takes over with the first block starting after it.
    const double block = static_cast<double>(kWinampBlockFrames) / kRate;
    for (size_t i = 0; i < output.size(); ++i) {
        const double t = static_cast<double>(i / 2) / kRate;
        if (t < 0.5 || t >= 4.5 + block) {
            ASSERT_EQ(output[i], input[i] / 4) << "at " << t << " s";
        }
    }
    // Both channels carry the same chord.
    for (size_t i = 0; i < output.size(); i += 2) ASSERT_EQ(output[i], output[i + 1]);

    // A minor between 0.5 and 2.5 s, D sharp major between 2.5 and 4.5 s: each chord's three
    // tones stand at least 20 dB above the other chord's.
    const double aInA = chordLevel(left, 0.8, 2.4, kAMinor);
    const double dSharpInA = strongestOf(left, 0.8, 2.4, kDSharpMajor);
    const double dSharpInDSharp = chordLevel(left, 2.8, 4.4, kDSharpMajor);
    const double aInDSharp = strongestOf(left, 2.8, 4.4, kAMinor);
    EXPECT_GT(aInA, 10.0 * dSharpInA);
    EXPECT_GT(dSharpInDSharp, 10.0 * aInDSharp);
    // And they are well above the silence after the last chord.
    EXPECT_GT(aInA, 100.0 * strongestOf(left, 4.6, 5.4, kAMinor));
}

INSTANTIATE_TEST_SUITE_P(Patches, RenderedPiece, ::testing::Values(0, 1, 2));

}  // namespace
}  // namespace vantor
