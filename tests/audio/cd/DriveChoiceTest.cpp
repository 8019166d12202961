// Which drive a track reference path names.
#include "audio/cd/DriveChoice.h"

#include <gtest/gtest.h>

using namespace kalderin::cd;

namespace {

// Each case pairs a path with the number driveLetterOfPath must return, counting A as 0: D gives
// 3, e gives 4 and Z gives 25. The value -1 means the path names no drive.
struct LetterCase {
    const char* path;
    int letter;
};

class PathLetter : public ::testing::TestWithParam<LetterCase> {};

TEST_P(PathLetter, IsFound) { EXPECT_EQ(driveLetterOfPath(GetParam().path), GetParam().letter); }

// A letter counts when it opens a Windows path, in either case, or when it forms a one-letter
// directory directly above the file in a POSIX path. Two letters, a digit, a letter directory with
// more directories below it, a UNC path and the empty string all give -1.
INSTANTIATE_TEST_SUITE_P(Paths, PathLetter,
                         ::testing::Values(LetterCase{"D:\\Track01.cda", 3}, LetterCase{"e:\\Track01.cda", 4},
                                           LetterCase{"Z:/music/Track01.cda", 25},
                                           LetterCase{"/home/u/cd/E:/Track02.cda", 4},
                                           LetterCase{"/home/u/cd/f:/Track02.cda", 5}, LetterCase{"/E:/Track02.cda", 4},
                                           LetterCase{"/home/u/Track01.cda", -1},
                                           LetterCase{"/home/u/EE:/Track01.cda", -1},
                                           LetterCase{"/home/u/E:/x/Track01.cda", -1},
                                           LetterCase{"/home/u/1:/Track01.cda", -1},
                                           LetterCase{"\\\\server\\share\\Track01.cda", -1}, LetterCase{"", -1}));

// Puts one drive in the list for each given letter, in order, with slots counting up from 1 and
// the remaining fields empty. An empty list of letters gives an empty DriveList.
DriveList listWithLetters(std::initializer_list<int> letters) {
    DriveList list;
    int slot = 1;
    for (int l : letters) list.push_back({slot++, l, {}, ""});
    return list;
}

// index is the position in drives that chooseDrive must return, or -1 when the list is empty.
struct ChoiceCase {
    DriveList drives;
    int pathLetter;
    int index;
};

class DriveOfPath : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(DriveOfPath, IsChosen) { EXPECT_EQ(chooseDrive(GetParam().drives, GetParam().pathLetter), GetParam().index); }

// A path letter of 4 with drives {3, 4} picks index 1. Any letter, or -1, picks index 0 when no
// drive has that letter, and an empty list gives -1 whatever the letter is.
INSTANTIATE_TEST_SUITE_P(Cases, DriveOfPath,
                         ::testing::Values(ChoiceCase{listWithLetters({3, 4}), 4, 1},
                                           ChoiceCase{listWithLetters({3, 4}), 3, 0},
                                           // A letter without a drive, or no letter: the first drive.
                                           ChoiceCase{listWithLetters({3, 4}), 6, 0},
                                           ChoiceCase{listWithLetters({3, 4}), -1, 0},
                                           ChoiceCase{listWithLetters({-1, -1}), 3, 0},
                                           ChoiceCase{listWithLetters({-1, 4}), -1, 0},
                                           ChoiceCase{listWithLetters({}), 3, -1},
                                           ChoiceCase{listWithLetters({}), -1, -1}));

}  // namespace
