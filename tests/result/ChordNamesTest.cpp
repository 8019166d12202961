// Chord codes to names and back, and moving a chord's root.
#include "result/ChordNames.h"

#include <gtest/gtest.h>

namespace kalderin {
namespace {

struct NameCase {
    int code;
    const char* name;
};

class ChordNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ChordNameTest, NameOfCode) { EXPECT_EQ(chordName(GetParam().code), GetParam().name); }

// The table fixes the code layout: 0 to 11 are lower-case roots starting at a#, 12 to 23 the same
// in upper case, 24 to 35 lower case with 7 and 36 to 47 upper case with 7; any code outside 0 to
// 47 has an empty name.
INSTANTIATE_TEST_SUITE_P(Table, ChordNameTest,
                         ::testing::Values(NameCase{0, "a#"}, NameCase{1, "b"}, NameCase{2, "c"}, NameCase{11, "a"},
                                           NameCase{12, "A#"}, NameCase{14, "C"}, NameCase{23, "A"},
                                           NameCase{24, "a#7"}, NameCase{26, "c7"}, NameCase{36, "A#7"},
                                           NameCase{38, "C7"}, NameCase{47, "A7"}, NameCase{-1, ""},
                                           NameCase{-12, ""}, NameCase{48, ""}, NameCase{1000, ""}));

// Each of the 48 codes must have a non-empty name that chordCodeOf turns back into that code,
// which also means no two codes share a name.
TEST(ChordNames, EveryCodeHasItsOwnNameAndReadsBack) {
    for (int code = 0; code < 48; ++code) {
        ASSERT_FALSE(chordName(code).empty()) << code;
        EXPECT_EQ(chordCodeOf(chordName(code)), code) << chordName(code);
    }
}

struct CodeOfCase {
    const char* name;
    int code;
};

class ChordCodeOfTest : public ::testing::TestWithParam<CodeOfCase> {};

TEST_P(ChordCodeOfTest, CodeOfName) { EXPECT_EQ(chordCodeOf(GetParam().name), GetParam().code); }

// Only exact names from the table match: no H, no flats, no minor suffix and no trailing space;
// anything else gives -1.
INSTANTIATE_TEST_SUITE_P(Table, ChordCodeOfTest,
                         ::testing::Values(CodeOfCase{"C", 14}, CodeOfCase{"c", 2}, CodeOfCase{"A#", 12},
                                           CodeOfCase{"B7", 37}, CodeOfCase{"H", -1}, CodeOfCase{"c#m", -1},
                                           CodeOfCase{"Bb", -1}, CodeOfCase{"C ", -1}, CodeOfCase{"", -1}));

struct TransposeCase {
    int code;
    int shift;
    int expected;
};

class TransposeChordTest : public ::testing::TestWithParam<TransposeCase> {};

// The type (code / 12) stays and the root (code % 12) moves modulo 12, e.g. 40 with -100 is type
// 3, root 4, and 4 - 100 = -96 is root 0, giving 36; a negative code comes back unchanged.
TEST_P(TransposeChordTest, KeepsTypeAndWrapsRoot) {
    EXPECT_EQ(transposeChord(GetParam().code, GetParam().shift), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, TransposeChordTest,
                         ::testing::Values(TransposeCase{2, 0, 2}, TransposeCase{2, -3, 11}, TransposeCase{14, -2, 12},
                                           TransposeCase{14, -14, 12},   // -12 wraps to root 0
                                           TransposeCase{5, -30, 11},    // needs two additions of 12
                                           TransposeCase{40, -100, 36},  // many wraps, type 3 kept
                                           TransposeCase{11, 1, 0}, TransposeCase{47, 1, 36},
                                           TransposeCase{0, 22, 10}, TransposeCase{-1, 5, -1},
                                           TransposeCase{-7, -5, -7}));

}  // namespace
}  // namespace kalderin
