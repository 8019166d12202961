// The message window's protocol: records, setters, chord numbers and trace lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "plugin/MessageHandler.h"
#include "plugin/ModifySamples.h"
#include "plugin/PluginState.h"
#include "plugin/PluginRecords.h"
#include "tests/plugin/FakeHostLink.h"

namespace vantor {
namespace {

// The header offers exactly one module. Index 0 returns the same pointer as dspModule(), while 1
// and -1 both give null, so indices on either side of the only valid one are refused.
TEST(PluginRecords, HeaderGivesTheOneModuleForIndexZeroOnly) {
    DspHeader* header = dspHeader();
    EXPECT_EQ(header->version, 0x20);
    EXPECT_STREQ(header->description, "Melodax DSP v0.91");
    DspModule* module = header->getModule(0);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module, dspModule());
    EXPECT_STREQ(module->description, "Melodax DSP v0.91");
    EXPECT_NE(module->modifySamples, nullptr);
    EXPECT_EQ(header->getModule(1), nullptr);
    EXPECT_EQ(header->getModule(-1), nullptr);
}

// The call goes through the record's own function pointer with 2 frames of 2 channels. With resync
// set and the host answering position 0, each sample comes back divided by four and truncated
// toward zero: -7 becomes -1, 400 becomes 100 and -12 becomes -3. The core asks the host exactly
// one question. The link is cleared afterwards because `host` is a local that dies at the end of
// the test.
TEST(PluginRecords, ModulesModifySamplesRunsTheCoreWithTheHostLinkSet) {
    test::FakeHostLink host;
    host.answer(kQueryOutputPosition, 0);
    setPluginHostLink(&host);
    pluginState().resync.store(true);
    std::vector<short> block{-7, 400, 12, -12};
    DspModule* module = dspModule();
    EXPECT_EQ(module->modifySamples(module, block.data(), 2, 16, 2, 44100), 2);
    setPluginHostLink(nullptr);
    EXPECT_EQ(block, (std::vector<short>{-1, 100, 3, -3}));
    EXPECT_EQ(host.queries, std::vector<int32_t>{kQueryOutputPosition});
}

// Pairs the raw 32-bit value sent in the message with the level that must land in state->volume.
struct VolumeCase {
    uint32_t value;
    float expected;
};
// Lets gtest name a failing case by its value rather than dumping the struct's bytes.
std::ostream& operator<<(std::ostream& os, const VolumeCase& c) { return os << "volume " << c.value; }

class VolumeLevel : public ::testing::TestWithParam<VolumeCase> {};

// The trace prints the value reinterpreted as int32. So 0xFFFFFFFF traces as "setVolumeLevel:-1",
// yet the stored volume is still capped at 100.
TEST_P(VolumeLevel, IsCappedAtOneHundred) {
    auto state = std::make_unique<PluginState>();
    test::FakeHostLink host;
    handleCopyData(*state, host, kCodeSetVolumeLevel, nullptr, GetParam().value);
    EXPECT_EQ(state->volume.load(), GetParam().expected);
    ASSERT_EQ(host.traces.size(), 1u);
    EXPECT_EQ(host.traces[0], "setVolumeLevel:" + std::to_string(static_cast<int32_t>(GetParam().value)));
}

// Each test is named from the unsigned value, for example "Value4294967295" for the last case.
INSTANTIATE_TEST_SUITE_P(Values, VolumeLevel,
                         ::testing::Values(VolumeCase{250, 100.0f}, VolumeCase{0, 0.0f}, VolumeCase{55, 55.0f},
                                           VolumeCase{100, 100.0f}, VolumeCase{0xFFFFFFFFu, 100.0f}),
                         [](const ::testing::TestParamInfo<VolumeCase>& info) {
                             return "Value" + std::to_string(info.param.value);
                         });

// Patch 3 is refused: the patch stays 0 and phase[1] keeps 123. Patch 1 is accepted and zeroes the
// voice phase. Both requests are traced, including the refused one.
TEST(SetPatch, RefusesOutOfRangeThenAcceptsAValidPatch) {
    auto state = std::make_unique<PluginState>();
    test::FakeHostLink host;
    state->phase[1].store(123.0f);
    handleCopyData(*state, host, kCodeSetPatch, nullptr, 3);
    EXPECT_EQ(state->patch.load(), 0);
    EXPECT_EQ(state->phase[1].load(), 123.0f) << "a refused patch changes nothing";
    handleCopyData(*state, host, kCodeSetPatch, nullptr, 1);
    EXPECT_EQ(state->patch.load(), 1);
    EXPECT_EQ(state->phase[1].load(), 0.0f) << "a new patch restarts the voices";
    EXPECT_EQ(host.traces, (std::vector<std::string>{"setPatch:3", "setPatch:1"}));
}

// Number 13 names "D#". Numbers 0 and 25 fall outside 1..24 and trace an empty name. None of the
// three touches silence, frequency or the current item.
TEST(SetChord, TracesTheChordNameAndChangesNothing) {
    auto state = std::make_unique<PluginState>();
    test::FakeHostLink host;
    handleCopyData(*state, host, kCodeSetChord, nullptr, 13);
    handleCopyData(*state, host, kCodeSetChord, nullptr, 0);
    handleCopyData(*state, host, kCodeSetChord, nullptr, 25);
    EXPECT_EQ(host.traces, (std::vector<std::string>{"setChord:D#", "setChord:", "setChord:"}));
    EXPECT_TRUE(state->silent.load());
    EXPECT_EQ(state->frequency[0], 440.0f);
    EXPECT_EQ(state->currentItem, kNoCurrentItem);
}

// chordNumberName(n) matches expected[n - 1]: 1–6 are majors A..D, 7–12 minors a..d, 13–18 majors
// D#..G#, 19–24 minors d#..g#.
TEST(SetChord, NumberTableRunsMajorThenMinorInBlocksOfSix) {
    const char* expected[24] = {"A",  "A#", "B", "C",  "C#", "D",  "a",  "a#", "b", "c",  "c#", "d",
                                "D#", "E",  "F", "F#", "G",  "G#", "d#", "e",  "f", "f#", "g",  "g#"};
    for (uint32_t n = 1; n <= 24; ++n) EXPECT_EQ(chordNumberName(n), expected[n - 1]) << n;
}

TEST(SetSequenceMessage, TracesTheTextBetweenMarkersAndParsesIt) {
    auto state = std::make_unique<PluginState>();
    state->resync.store(false);
    test::FakeHostLink host;
    // Sent without a terminating zero: the size bounds the text.
    const std::string text = "{0, C}{1.5, a}";
    // The block holds exactly the text's bytes and no zero, so any read past `size` would leave
    // the allocation.
    auto exact = std::make_unique<char[]>(text.size());
    std::memcpy(exact.get(), text.data(), text.size());
    handleCopyData(*state, host, kCodeSetSequence, exact.get(), static_cast<uint32_t>(text.size()));
    // The trace is three lines: a "setSequence:" header, the text itself, then a rule of dashes.
    EXPECT_EQ(host.traces, (std::vector<std::string>{"setSequence:", text, "----------------"}));
    EXPECT_EQ(state->itemCount.load(), 2);
    EXPECT_TRUE(state->resync.load());
}

class SequenceLineEnd : public ::testing::TestWithParam<const char*> {};

TEST_P(SequenceLineEnd, AddsNoItemAndLeavesThePieceSounding) {
    // A host that sends the engine's text with a line end, zero-terminated as a string.
    auto state = std::make_unique<PluginState>();
    test::FakeHostLink host;
    // The host answers an output position of 1500. After one 576-frame block at 44100, the current
    // item is 1, the G entered at time 1. Its frequency is 440·2^(10/12) ≈ 783.99.
    host.answer(kQueryOutputPosition, 1500);
    const std::string text = std::string("{0, C}{1, G}") + GetParam();
    // The size counts the terminating zero, so the line end and the zero must both be dropped
    // without adding a third item.
    handleCopyData(*state, host, kCodeSetSequence, text.c_str(), static_cast<uint32_t>(text.size() + 1));
    ASSERT_EQ(state->itemCount.load(), 2);
    followPlayback(*state, host, 576, 44100);
    EXPECT_EQ(state->currentItem, 1);
    EXPECT_FALSE(state->silent.load());
    EXPECT_EQ(state->frequency[0], static_cast<float>(440.0 * std::pow(2.0, 10.0 / 12.0)));
}

INSTANTIATE_TEST_SUITE_P(Endings, SequenceLineEnd, ::testing::Values("\n", "\r\n", "\t", " \r\n\r\n"));

// 3001 matches none of the handled codes. Nothing is traced, and volume keeps its default of 100.
TEST(CopyData, OtherCodesAreIgnored) {
    auto state = std::make_unique<PluginState>();
    test::FakeHostLink host;
    handleCopyData(*state, host, 3001, "x", 1);
    EXPECT_TRUE(host.traces.empty());
    EXPECT_EQ(state->volume.load(), 100.0f);
}

}  // namespace
}  // namespace vantor
