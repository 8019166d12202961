// The tool's reading of the sequence text and its lab/JSON output.
#include <gtest/gtest.h>

#include "tools/SequenceFormats.h"

using tool::ChordItem;

TEST(ParseSequence, ReadsItemsWithEmptyNamesAndExponentTimes) {
    // Items follow each other with no separator. "{1.5, }" has an empty name, and "5e-05" uses
    // exponent notation for its time.
    auto items = tool::parseSequence("{0, C}{1.5, }{2, c#}{5e-05, a}");
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 4u);
    EXPECT_DOUBLE_EQ((*items)[1].time, 1.5);
    EXPECT_EQ((*items)[1].name, "");
    EXPECT_EQ((*items)[2].name, "c#");
    EXPECT_DOUBLE_EQ((*items)[3].time, 5e-05);
}

TEST(ParseSequence, EmptyTextIsNoItems) {
    auto items = tool::parseSequence("");
    ASSERT_TRUE(items.has_value());
    EXPECT_TRUE(items->empty());
}

TEST(ParseSequence, RejectsMalformedText) {
    // The cases are a missing comma, a time that is not a number, an unclosed brace, a missing
    // opening brace, and trailing text after the last item.
    for (const char* bad : {"{0 C}", "{x, C}", "{0, C", "C}", "{1, C}junk"}) {
        EXPECT_FALSE(tool::parseSequence(bad).has_value()) << bad;
    }
}

TEST(LabLabel, MapsEngineNamesToLabLabels) {
    // A lower-case first letter means minor. The suffix "7" maps to ":7" after an upper-case root
    // and to ":min7" after a lower-case one. An empty name maps to "N".
    const std::pair<const char*, const char*> cases[] = {
        {"C", "C:maj"}, {"a", "A:min"}, {"c#", "C#:min"}, {"F#", "F#:maj"}, {"", "N"}, {"G7", "G:7"}, {"d7", "D:min7"},
    };
    for (auto [name, label] : cases) EXPECT_EQ(tool::labLabel(name), label) << name;
}

TEST(ToLab, CoversTheWholeFileAndEndsAtTheDuration) {
    // The gap before the first item (0 to 0.5) is filled with N. Each item lasts until the next
    // item's time, and the last item runs to the duration of 6.0. Times are printed with three
    // decimals.
    std::vector<ChordItem> items = {{0.5, "C"}, {2.5, "a"}, {4.0, ""}};
    EXPECT_EQ(tool::toLab(items, 6.0),
              "0.000 0.500 N\n"
              "0.500 2.500 C:maj\n"
              "2.500 4.000 A:min\n"
              "4.000 6.000 N\n");
}

TEST(ToLab, NoChordsIsOneSilentSegment) { EXPECT_EQ(tool::toLab({}, 3.0), "0.000 3.000 N\n"); }

TEST(JsonString, EscapesQuotesBackslashesAndControls) {
    EXPECT_EQ(tool::jsonString("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\"");
}
