// The chord synthesiser: chord pitches, the voice oscillator and the mixing of a block.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "plugin/ChordVoices.h"
#include "plugin/ModifySamples.h"
#include "plugin/SequenceParser.h"
#include "tests/plugin/FakeHostLink.h"
#include "tests/plugin/SynthTestSupport.h"

namespace vantor {
namespace {

// One table row: a chord text and the frequencies, in Hz, that the three voices must take for it.
// In the rows the root always lies from 440 Hz up to below 880 Hz, and the third and fifth sit 3
// or 4 and 7 equal-tempered semitones above it, e.g. "a": 440 × 2^(3/12) ≈ 523.25.
struct ChordCase {
    const char* text;
    float root, third, fifth;
};

// Lets gtest print a failing case as its chord text instead of the struct's raw bytes.
std::ostream& operator<<(std::ostream& os, const ChordCase& c) { return os << "chord " << c.text; }

class ChordPitches : public ::testing::TestWithParam<ChordCase> {};

// The first voice's phase is set to 5 beforehand, so the last check shows that setChord puts it
// back to 0.
TEST_P(ChordPitches, FollowTheRootLetterSharpAndMode) {
    auto state = std::make_unique<PluginState>();
    state->phase[0].store(5.0f);
    setChord(*state, GetParam().text);
    EXPECT_FALSE(state->silent.load());
    EXPECT_NEAR(state->frequency[0], GetParam().root, 0.01);
    EXPECT_NEAR(state->frequency[1], GetParam().third, 0.01);
    EXPECT_NEAR(state->frequency[2], GetParam().fifth, 0.01);
    EXPECT_EQ(state->phase[0].load(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Chords, ChordPitches,
                         ::testing::Values(ChordCase{"a", 440.0f, 523.2511f, 659.2551f},
                                           ChordCase{"C#", 554.3653f, 698.4565f, 830.6094f},
                                           ChordCase{"A", 440.0f, 554.3653f, 659.2551f},
                                           ChordCase{"c", 523.2511f, 622.2540f, 783.9909f},
                                           ChordCase{"G#", 830.6094f, 1046.5023f, 1244.5079f},
                                           ChordCase{"d#7", 622.2540f, 739.9888f, 932.3275f}),
                         [](const ::testing::TestParamInfo<ChordCase>& info) {
                             // Test names may hold only letters, digits and underscores, so '#'
                             // becomes "Sharp": "C#" gives "CSharp" and "d#7" gives "dSharp7".
                             // Case is kept, so "a" and "A" stay distinct.
                             std::string name;
                             for (const char* c = info.param.text; *c; ++c)
                                 name += *c == '#' ? std::string("Sharp") : std::string(1, *c);
                             return name;
                         });

TEST(SetChord, QuestionMarkAndUnknownLettersSilenceWithoutRetuning) {
    // Each text follows an "E" chord; the voices fall silent but keep E's root of 659.26 Hz.
    for (const char* text : {"?", "H", "", "#"}) {
        auto state = std::make_unique<PluginState>();
        setChord(*state, "E");
        setChord(*state, text);
        EXPECT_TRUE(state->silent.load()) << text;
        EXPECT_NEAR(state->frequency[0], 659.2551f, 0.01) << text;
    }
}

TEST(VoiceSample, PatchOneAt48kHzAnd440HzAdvancesExactlyOneSamplePerStep) {
    auto state = test::stateWithRecording(1, test::constantRecording(1, 0));
    float phase = 0.0f;
    // The float phase must be exactly i after i steps, so the step is exactly 1.0 with no rounding
    // drift over 2000 steps.
    for (int i = 1; i <= 2000; ++i) {
        voiceSample(*state, phase, 48000, 440.0f);
        ASSERT_EQ(phase, static_cast<float>(i)) << "step " << i;
    }
}

TEST(VoiceSample, InterpolatesAndTruncatesTowardsZero) {
    std::vector<int16_t> rec = test::constantRecording(1, 0);
    rec[10] = 100;
    rec[11] = 201;
    rec[20] = -100;
    rec[21] = -201;
    auto state = test::stateWithRecording(1, rec);
    // Patch 1 steps one sample per output sample at 48 kHz and 440 Hz.
    float phase = 9.5f;
    // The phase is stepped before the read, so 9.5 becomes 10.5 and is read between 100 and 201.
    // The volume of 50 below halves the result.
    EXPECT_EQ(voiceSample(*state, phase, 48000, 440.0f), 75);  // 150.5 * 2.5 * 100 * 0.002 = 75.25
    phase = 19.5f;
    EXPECT_EQ(voiceSample(*state, phase, 48000, 440.0f), -75);
    state->volume.store(50.0f);
    phase = 9.5f;
    EXPECT_EQ(voiceSample(*state, phase, 48000, 440.0f), 37);  // 37.625
}

TEST(VoiceSample, WrapsOnceItPassesTheLoopEnd) {
    std::vector<int16_t> rec = test::constantRecording(1, 0);
    const PatchConstants& c = kPatches[1];
    rec[static_cast<size_t>(c.loopStart)] = 1000;
    rec[static_cast<size_t>(c.loopStart) + 1] = 2000;
    auto state = test::stateWithRecording(1, rec);
    // One step takes loopEnd − 0.5 to loopEnd + 0.5, past the end, so it wraps back by the loop
    // length to loopStart + 0.5 and reads halfway between 1000 and 2000: 1500 × 2.5 × 100 × 0.002
    // = 750.
    float phase = static_cast<float>(c.loopEnd) - 0.5f;
    const int32_t value = voiceSample(*state, phase, 48000, 440.0f);
    EXPECT_EQ(phase, static_cast<float>(c.loopStart) + 0.5f);
    EXPECT_EQ(value, static_cast<int32_t>(1500 * 2.5 * 100 * 0.002));
    // Landing exactly on the loop end does not wrap.
    phase = static_cast<float>(c.loopEnd) - 1.0f;
    voiceSample(*state, phase, 48000, 440.0f);
    EXPECT_EQ(phase, static_cast<float>(c.loopEnd));
}

TEST(VoiceSample, AtTheLastRecordedSampleTheLoopStartStandsInForTheNextOne) {
    // Patches 0 and 2 loop up to their very last sample.
    for (int patch : {0, 2}) {
        const PatchConstants& c = kPatches[static_cast<size_t>(patch)];
        std::vector<int16_t> rec = test::constantRecording(patch, 0);
        rec.back() = 4000;
        rec[static_cast<size_t>(c.loopStart)] = 8000;
        rec[static_cast<size_t>(c.loopStart) + 1] = -8000;
        auto state = test::stateWithRecording(patch, rec);
        // A step of one recording sample: the recorded pitch at the recording rate.
        float phase = static_cast<float>(c.sampleCount) - 1.5f;
        // From sampleCount − 1.5 the step lands on sampleCount − 0.5, between the last sample
        // (4000) and the loop start (8000), giving 6000 times the gain.
        const int32_t halfway = voiceSample(*state, phase, c.rate, c.pitch);
        EXPECT_EQ(phase, static_cast<float>(c.sampleCount) - 0.5f);
        EXPECT_EQ(halfway, static_cast<int32_t>(6000 * c.gain * 100 * 0.002)) << patch;
        phase = static_cast<float>(c.sampleCount) - 1.0f;
        // At exactly sampleCount the whole-sample position lies past the recording and reads the
        // loop start's 8000.
        const int32_t atEnd = voiceSample(*state, phase, c.rate, c.pitch);
        EXPECT_EQ(phase, static_cast<float>(c.sampleCount));
        EXPECT_EQ(atEnd, static_cast<int32_t>(8000 * c.gain * 100 * 0.002)) << patch;
    }
}

TEST(VoiceSample, WildRatesKeepThePhaseInsideTheRecording) {
    auto state = test::stateWithRecording(0, test::constantRecording(0, 100));
    const PatchConstants& c = kPatches[0];
    // A tiny rate makes the step huge, and a negative rate makes it point backwards. Over 50 steps
    // the phase must stay within 0 and loopEnd either way.
    for (int32_t rate : {1, 7, -44100}) {
        float phase = 0.0f;
        for (int i = 0; i < 50; ++i) {
            voiceSample(*state, phase, rate, 830.0f);
            ASSERT_GE(phase, 0.0f);
            ASSERT_LE(phase, static_cast<float>(c.loopEnd));
        }
    }
}

TEST(VoiceSample, NoRecordingIsSilent) {
    auto state = std::make_unique<PluginState>();
    float phase = 0.0f;
    EXPECT_EQ(voiceSample(*state, phase, 44100, 440.0f), 0);
}

// Blocks through modifySamples with the chord "A" already sounding on a constant recording.
class Mixing : public ::testing::Test {
protected:
    void start(int16_t recordingValue) {
        // Patch 1 with every sample equal to recordingValue, so each voice gives one fixed value.
        // Answering position 1 lets the block's resync find the "{0, A}" item in force.
        state = test::stateWithRecording(1, test::constantRecording(1, recordingValue));
        const std::string text = "{0, A}";
        setSequence(*state, text.data(), text.size());
        host.answer(kQueryOutputPosition, 1);  // just past the item's start
    }
    std::unique_ptr<PluginState> state;
    test::FakeHostLink host;
};

TEST_F(Mixing, SilenceQuartersEachSampleTruncatingTowardsZero) {
    auto quiet = std::make_unique<PluginState>();
    std::vector<int16_t> stereo{-7, 7, -32768, 32767, 3, -3};
    // A state with no sequence only quarters the input: −7 / 4 = −1.75 becomes −1 and 32767 / 4 =
    // 8191.75 becomes 8191.
    modifySamples(*quiet, host, stereo.data(), 3, 16, 2, 44100);
    EXPECT_EQ(stereo, (std::vector<int16_t>{-1, 1, -8192, 8191, 0, 0}));
    std::vector<int16_t> mono{-7, 100};
    modifySamples(*quiet, host, mono.data(), 2, 16, 1, 44100);
    EXPECT_EQ(mono, (std::vector<int16_t>{-1, 25}));
}

TEST_F(Mixing, EightBitSilenceMapsTheExtremesTo96And159) {
    auto quiet = std::make_unique<PluginState>();
    std::vector<uint8_t> bytes{0, 255, 128, 129, 42};
    // 8-bit samples are centred on 128: 0 gives (0 − 128) / 4 = −32, so 96, and 255 gives 127 / 4
    // = 31.75, so 31, hence 159. For 129, 1 / 4 truncates to 0.
    modifySamples(*quiet, host, bytes.data(), 5, 8, 1, 44100);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{96, 159, 128, 128, 42})) << "the odd last byte stays";
}

TEST_F(Mixing, StereoGetsTheChordOnBothChannels) {
    start(1000);  // each voice: 1000 * 2.5 * 100 * 0.002 = 500
    std::vector<int16_t> block{400, -400, 0, 0};
    modifySamples(*state, host, block.data(), 2, 16, 2, 48000);
    // The input is quartered and the three voices' 1500 is added: 400 gives 100 + 1500 = 1600 and
    // −400 gives −100 + 1500 = 1400.
    EXPECT_EQ(block, (std::vector<int16_t>{1600, 1400, 1500, 1500}));
}

TEST_F(Mixing, BeyondTwoChannelsOnlyTheFirstChanges) {
    start(1000);
    std::vector<int16_t> block{400, 400, 400, 8, 8, 8};
    modifySamples(*state, host, block.data(), 2, 16, 3, 48000);
    // Only the first sample of each three-sample frame is mixed: 400 / 4 + 1500 = 1600 and 8 / 4 +
    // 1500 = 1502.
    EXPECT_EQ(block, (std::vector<int16_t>{1600, 400, 400, 1502, 8, 8}));
}

TEST_F(Mixing, SumsSaturateInsteadOfWrapping) {
    start(32767);  // three voices of 16383 on top of a quartered full-scale input
    std::vector<int16_t> block{32767, -32768};
    // Each voice gives 32767 × 2.5 × 100 × 0.002 = 16383.5, truncated to 16383, so the voices add
    // 49149. Even the quartered −32768 input (−8192) ends at 40957, which clamps to 32767.
    modifySamples(*state, host, block.data(), 1, 16, 2, 48000);
    EXPECT_EQ(block, (std::vector<int16_t>{32767, 32767}));
    start(-32768);
    block = {-32768, 32767};
    modifySamples(*state, host, block.data(), 1, 16, 2, 48000);
    EXPECT_EQ(block, (std::vector<int16_t>{-32768, -32768}));
}

TEST_F(Mixing, EightBitBytesClampAtTheirRange) {
    start(32767);
    std::vector<uint8_t> bytes{250, 5};
    // Voice sums that far outside the byte range pin bytes of either extreme to 255, or to 0 for
    // the negative recording.
    modifySamples(*state, host, bytes.data(), 1, 8, 2, 48000);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{255, 255}));
    start(-32768);
    bytes = {250, 5};
    modifySamples(*state, host, bytes.data(), 1, 8, 2, 48000);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0}));
}

TEST_F(Mixing, EightBitMonoPairsTakeTwoSuccessiveVoiceSteps) {
    // A ramp recording makes successive steps differ.
    std::vector<int16_t> ramp = test::constantRecording(1, 0);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i * 256);
    state = test::stateWithRecording(1, ramp);
    const std::string text = "{0, A}";
    setSequence(*state, text.data(), text.size());
    host.answer(kQueryOutputPosition, 1);
    std::vector<uint8_t> mono{128, 128, 128, 128};
    modifySamples(*state, host, mono.data(), 4, 8, 1, 48000);
    // On the ramp a voice at phase p gives trunc(128 p); the phases step by 1, 2^(4/12) and
    // 2^(7/12), so the sums of steps 1..4 are 480, 961, 1442 and 1924: / 256 gives 1, 3, 5, 7.
    EXPECT_EQ(mono, (std::vector<uint8_t>{128 + 1, 128 + 3, 128 + 5, 128 + 7}));

    // Setting the sequence again starts the voices over, so the two stereo frames repeat the
    // values of steps 1 and 2, one value on both channels.
    setSequence(*state, text.data(), text.size());
    std::vector<uint8_t> stereo{128, 128, 128, 128};
    modifySamples(*state, host, stereo.data(), 2, 8, 2, 48000);
    EXPECT_EQ(stereo, (std::vector<uint8_t>{128 + 1, 128 + 1, 128 + 3, 128 + 3}));
}

TEST_F(Mixing, OtherBitDepthsAndBadBlocksAreLeftAlone) {
    start(1000);
    std::vector<int16_t> block{400, 400};
    // An unsupported bit depth or a zero rate returns the sample count and leaves the block as it
    // was. So does a null block, and a zero count returns 0.
    EXPECT_EQ(modifySamples(*state, host, block.data(), 1, 24, 2, 48000), 1);
    EXPECT_EQ(modifySamples(*state, host, block.data(), 1, 16, 2, 0), 1);
    EXPECT_EQ(modifySamples(*state, host, block.data(), 0, 16, 2, 48000), 0);
    EXPECT_EQ(modifySamples(*state, host, nullptr, 4, 16, 2, 48000), 4);
    EXPECT_EQ(block, (std::vector<int16_t>{400, 400}));
}

TEST(Playback, ResyncAsksThePositionAndWaitsForTheFirstItem) {
    auto state = test::stateWithRecording(1, test::constantRecording(1, 1000));
    test::FakeHostLink host;
    const std::string text = "{1, A}{3, C}";
    setSequence(*state, text.data(), text.size());
    host.answer(kQueryOutputPosition, 500);
    std::vector<int16_t> block(2 * 480, 0);
    // 500 ms is before the first item at 1 s, so no item is current and the block stays silent,
    // with the input 0 quartered to 0.
    modifySamples(*state, host, block.data(), 480, 16, 2, 48000);  // t = 0.5
    EXPECT_EQ(host.queries, std::vector<int32_t>{kQueryOutputPosition});
    EXPECT_TRUE(state->silent.load());
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(state->currentItem, kNoCurrentItem);
    // Counting on: 0.5 s more reaches 1.0, not before it; then past it.
    modifySamples(*state, host, block.data(), 24000, 0, 2, 48000);
    EXPECT_TRUE(state->silent.load());
    modifySamples(*state, host, block.data(), 480, 16, 2, 48000);
    EXPECT_FALSE(state->silent.load());
    EXPECT_EQ(state->currentItem, 0);
    // 0.5 + 0.5 + 480 / 48000 = 1.01 s: the clock counts blocks from the queried position without
    // asking the host again.
    EXPECT_NEAR(state->playbackTime, 1.01, 1e-9);
    EXPECT_EQ(host.queries.size(), 1u) << "no query without a resync";
}

TEST(Playback, ResyncJumpsToTheItemInForce) {
    auto state = test::stateWithRecording(1, test::constantRecording(1, 1000));
    test::FakeHostLink host;
    const std::string text = "{1, A}{3, C}{5, ?}";
    setSequence(*state, text.data(), text.size());
    // 4000 ms lies between the items at 3 s and 5 s, so item 1, "C", is in force, with its root of
    // 523.25 Hz.
    host.answer(kQueryOutputPosition, 4000);
    std::vector<int16_t> block(2, 0);
    modifySamples(*state, host, block.data(), 1, 16, 2, 48000);
    EXPECT_EQ(state->currentItem, 1);
    EXPECT_NEAR(state->frequency[0], 523.2511f, 0.01);
    EXPECT_FALSE(state->silent.load());
    // A failed position query reuses the last known position.
    host.fail(kQueryOutputPosition);
    // Setting resync makes the next block query the position again; without it the clock only
    // counts on.
    state->resync.store(true);
    modifySamples(*state, host, block.data(), 1, 16, 2, 48000);
    EXPECT_EQ(state->lastPositionMs, 4000);
    EXPECT_EQ(state->currentItem, 1);
    // Moving into the "?" item silences the voices.
    host.answer(kQueryOutputPosition, 6000);
    state->resync.store(true);
    modifySamples(*state, host, block.data(), 1, 16, 2, 48000);
    EXPECT_EQ(state->currentItem, 2);
    EXPECT_TRUE(state->silent.load());
}

}  // namespace
}  // namespace vantor
