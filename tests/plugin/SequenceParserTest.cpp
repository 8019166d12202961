// The chord sequence parser: well-formed texts, the item limit, and texts that break the
// buffer limits or come without a terminating zero (each held in an exact-size heap block).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "plugin/SequenceParser.h"

namespace vantor {
namespace {

struct Item {
    float time;
    std::string chord;
    bool operator==(const Item&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Item& i) { return os << "{" << i.time << ", " << i.chord << "}"; }

// Parses `text` from a heap block of exactly its size, without a terminating zero.
std::vector<Item> parseUnterminated(PluginState& state, const std::string& text) {
    auto block = std::make_unique<char[]>(text.size());
    std::memcpy(block.get(), text.data(), text.size());
    setSequence(state, block.get(), text.size());
    std::vector<Item> items;
    for (int32_t i = 0; i < state.itemCount.load(); ++i) {
        const SequenceItem& item = state.items[static_cast<size_t>(i)];
        // Every chord text holds its zero within the buffer.
        EXPECT_NE(std::memchr(item.chord, 0, sizeof item.chord), nullptr) << "item " << i;
        items.push_back({item.time, item.chord});
    }
    return items;
}

struct ParseCase {
    const char* name;
    std::string text;
    std::vector<Item> expected;
};

std::ostream& operator<<(std::ostream& os, const ParseCase& c) { return os << "text of " << c.text.size() << " bytes"; }

class ParseTexts : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTexts, GiveTheExpectedItems) {
    auto state = std::make_unique<PluginState>();
    EXPECT_EQ(parseUnterminated(*state, GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseTexts,
    ::testing::Values(
        ParseCase{"ThreeItems", "{0.5, C}{2, a}{4.25, ?}", {{0.5f, "C"}, {2.0f, "a"}, {4.25f, "?"}}},
        ParseCase{"SpacesBetweenItems", " {0.5, C} {2.0, a}  {4.25, ?}", {{0.5f, "C"}, {2.0f, "a"}, {4.25f, "?"}}},
        ParseCase{"EngineText", "{0, C}{1, G}{1.5, }{2, c}", {{0.0f, "C"}, {1.0f, "G"}, {1.5f, "?"}, {2.0f, "c"}}},
        ParseCase{"ExponentTime", "{5e-05, d#7}", {{5e-05f, "d#7"}}},
        ParseCase{"Empty", "", {}},
        ParseCase{"TrailingSpacesHoldNoItem", "{1, A}   ", {{1.0f, "A"}}},
        ParseCase{"CutAtTheEnd", "{1, A}{2.5, C#", {{1.0f, "A"}, {2.5f, "C#"}}},
        // Text that ends before its comma is no item.
        ParseCase{"CutInTheTime", "{1, A}{2.", {{1.0f, "A"}}},
        ParseCase{"TrailingNewline", "{0, C}{1, G}\n", {{0.0f, "C"}, {1.0f, "G"}}},
        ParseCase{"TrailingCrLf", "{0, C}{1, G}\r\n", {{0.0f, "C"}, {1.0f, "G"}}},
        ParseCase{"TrailingTab", "{0, C}\t", {{0.0f, "C"}}},
        ParseCase{"TrailingFragment", "{0, C}{1, G}\r\nend", {{0.0f, "C"}, {1.0f, "G"}}},
        ParseCase{"LineEndsAndTabsSeparate", "\t{0,\tC}\r\n{1,\r\nG}\n{2, a}", {{0.0f, "C"}, {1.0f, "G"}, {2.0f, "a"}}},
        // Over-long fields are cut at 11 characters; the rest of the field is skipped.
        ParseCase{"LongTimeText", "{0.50000000000000000001, e}{3, f}", {{0.5f, "e"}, {3.0f, "f"}}},
        ParseCase{"LongChordText", "{1, abcdefghijklmnopqrstuvwxyz}{2, G}", {{1.0f, "abcdefghijk"}, {2.0f, "G"}}},
        // An item without a comma ends its time at the closing brace.
        ParseCase{"NoComma", "{1.5}{2, D}", {{1.5f, "?"}, {2.0f, "D"}}},
        ParseCase{"Garbage", "x}}{,,", {{0.0f, "?"}, {0.0f, "?"}}},
        ParseCase{"HugeTime", "{1e300, A}", {{INFINITY, "A"}}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(SetSequence, KeepsTheFirstThousandOfFifteenHundredItems) {
    std::string text;
    for (int i = 0; i < 1500; ++i) text += "{" + std::to_string(i) + ", A}";
    auto state = std::make_unique<PluginState>();
    const std::vector<Item> items = parseUnterminated(*state, text);
    ASSERT_EQ(items.size(), 1000u);
    EXPECT_EQ(items.front(), (Item{0.0f, "A"}));
    EXPECT_EQ(items.back(), (Item{999.0f, "A"}));
}

TEST(SetSequence, RandomTextsStayWithinTheirBuffers) {
    // Texts drawn mostly from the format's own characters, so that items, cuts and limits
    // mix in every way; each parsed from an exact-size block (an overrun is a crash under
    // the address sanitizer, and the zero check of parseUnterminated holds regardless).
    const char alphabet[] = "{}, .0123456789e-aAC#?x";
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    auto state = std::make_unique<PluginState>();
    for (int round = 0; round < 2000; ++round) {
        std::string text(next() % 64, ' ');
        for (char& c : text) c = alphabet[next() % (sizeof alphabet - 1)];
        const std::vector<Item> items = parseUnterminated(*state, text);
        ASSERT_LE(items.size(), text.size() + 1) << text;
        for (const Item& item : items) ASSERT_LT(item.chord.size(), 12u) << text;
    }
}

TEST(SetSequence, StopsAtAZeroByteWithinTheGivenSize) {
    auto state = std::make_unique<PluginState>();
    const std::string text("{1, A}\0{2, B}", 13);
    EXPECT_EQ(parseUnterminated(*state, text), (std::vector<Item>{{1.0f, "A"}}));
}

TEST(SetSequence, ReplacingAShorterChordLeavesNoOldCharacters) {
    auto state = std::make_unique<PluginState>();
    parseUnterminated(*state, "{1, abcdefghijk}");
    EXPECT_EQ(parseUnterminated(*state, "{1, C#}"), (std::vector<Item>{{1.0f, "C#"}}));
}

TEST(SetSequence, MissingTextSilencesAndEmptiesTheTable) {
    auto state = std::make_unique<PluginState>();
    parseUnterminated(*state, "{1, A}");
    state->silent.store(false);
    state->resync.store(false);
    setSequence(*state, nullptr, 100);
    EXPECT_EQ(state->itemCount.load(), 0);
    EXPECT_TRUE(state->silent.load());
    EXPECT_TRUE(state->resync.load());
}

TEST(SetSequence, EveryTextSetsResync) {
    auto state = std::make_unique<PluginState>();
    state->resync.store(false);
    parseUnterminated(*state, "");
    EXPECT_TRUE(state->resync.load());
}

}  // namespace
}  // namespace vantor
