#include "analysis/NoteCleanUp.h"

#include <gtest/gtest.h>

#include <string>

#include "analysis/NoteTrack.h"

using namespace kalderin;

namespace {

// The default beat map has 11025 samples per tick, so a half-tick cell is 5512.5 samples.
constexpr int32_t kLoudStart = 110250;  // tick 10, cell 20

struct CleanUpCase {
    const char* name;
    int32_t start;  // of the quiet note
    int32_t pitch;
    int32_t level;
    bool kept;
};

class QuietNoteBesideALoudOne : public ::testing::TestWithParam<CleanUpCase> {};

TEST_P(QuietNoteBesideALoudOne, IsRemovedBelowATenthOfTheEnvelope) {
    NoteTrack track;
    Note* loud = track.addNote(kLoudStart, kLoudStart + 5000, 30, 0, 0, 1, 1);
    const CleanUpCase& c = GetParam();
    track.addNote(c.start, c.start + 3000, c.pitch, c.level, 0, 1, 1);
    cleanUpNotes(track, 0.5);

    ASSERT_GE(track.notes().size(), 1u);
    EXPECT_EQ(track.notes().front().get(), loud);
    EXPECT_EQ(track.notes().size(), c.kept ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    NoteCleanUp, QuietNoteBesideALoudOne,
    ::testing::Values(
        // e^-2.4 = 0.091 is below a tenth of the loud note's amplitude 1, e^-2.2 = 0.111 is not.
        CleanUpCase{"SameCellBelowATenth", kLoudStart, 30, -2400, false},
        CleanUpCase{"SameCellAboveATenth", kLoudStart, 30, -2200, true},
        CleanUpCase{"JustBelowATenth", kLoudStart, 30, -2303, false},
        CleanUpCase{"JustAboveATenth", kLoudStart, 30, -2302, true},
        // Two cells away the loud note still counts; three cells away it does not.
        CleanUpCase{"TwoCellsLater", kLoudStart + 11025, 30, -2400, false},
        CleanUpCase{"TwoCellsEarlier", kLoudStart - 11025, 30, -2400, false},
        CleanUpCase{"ThreeCellsLater", kLoudStart + 16538, 30, -2400, true},
        CleanUpCase{"ThreeCellsEarlier", kLoudStart - 16538, 30, -2400, true},
        // Any pitch shares the envelope; pitch index 53 is the highest kept.
        CleanUpCase{"OtherPitchSameCell", kLoudStart, 50, -2400, false},
        CleanUpCase{"HighestPitchKept", kLoudStart + 50000, 53, -100, true},
        CleanUpCase{"AboveHighestPitch", kLoudStart + 50000, 54, -100, false}),
    [](const ::testing::TestParamInfo<CleanUpCase>& info) { return std::string(info.param.name); });

TEST(NoteCleanUpTest, HighNotesGoBeforeTheEnvelopeIsBuilt) {
    NoteTrack track;
    track.addNote(kLoudStart, kLoudStart + 5000, 60, 0, 0, 1, 1);  // too high, and loud
    Note* quiet = track.addNote(kLoudStart, kLoudStart + 5000, 30, -3000, 0, 1, 1);
    cleanUpNotes(track, 0.5);
    ASSERT_EQ(track.notes().size(), 1u);
    EXPECT_EQ(track.notes().front().get(), quiet);
}

TEST(NoteCleanUpTest, ClearsOnlyTheNewNoteFlag) {
    NoteTrack track;
    Note* a = track.addNote(1000, 2000, 20, 0, 0, 1, 1);
    Note* b = track.addNote(90000, 95000, 25, -500, 0, 1, 1);
    b->flags |= 0x5u;
    cleanUpNotes(track, 0.5);
    ASSERT_EQ(track.notes().size(), 2u);
    EXPECT_EQ(a->flags, 0u);
    EXPECT_EQ(b->flags, 0x5u);
}

TEST(NoteCleanUpTest, NotesBeforeTheFirstCellStay) {
    // A start before sample 0 falls on a negative cell, which the envelope does not hold.
    NoteTrack track;
    track.addNote(0, 5000, 30, 0, 0, 1, 1);
    track.addNote(-6000, -5000, 30, -5000, 0, 1, 1);
    cleanUpNotes(track, 0.5);
    EXPECT_EQ(track.notes().size(), 2u);
}

TEST(NoteCleanUpTest, EmptyTrackStaysEmpty) {
    NoteTrack track;
    cleanUpNotes(track, 0.5);
    EXPECT_TRUE(track.notes().empty());
    EXPECT_EQ(track.beatMap().size(), 1u);
}

}  // namespace
