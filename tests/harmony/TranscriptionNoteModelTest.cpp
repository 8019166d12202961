// The note model of the transcription: neighbour subtraction, note levels and
// the walk over note boundaries that makes one steady note set per segment.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "analysis/NoteTrack.h"
#include "harmony/NoteModel.h"

using namespace kalderin;

namespace {

TEST(SubtractNeighbours, LoneValueIsKept) {
    PitchEnergies h{};
    h[50] = 1.0;
    subtractNeighbours(h);
    EXPECT_EQ(h[50], 1.0);
}

TEST(SubtractNeighbours, AdjacentPairLosesWhatTheOtherExplains) {
    PitchEnergies h{};
    h[50] = 1.0;
    h[51] = 1.0;
    subtractNeighbours(h);
    EXPECT_DOUBLE_EQ(h[50], 1.0 - 0.9 * (1.0 / 3.0));
    EXPECT_DOUBLE_EQ(h[51], 1.0 - 0.9 * (1.0 / 3.0));
}

TEST(SubtractNeighbours, UsesTheOldValuesAndCapsAtTheValueItself) {
    PitchEnergies h{};
    h[10] = 0.1;  // weak between two strong neighbours: N = min(0.1, 2/3) = 0.1
    h[9] = 1.0;
    h[11] = 1.0;
    subtractNeighbours(h);
    EXPECT_NEAR(h[10], 0.1 - 0.09, 1e-15);
    // 9 and 11 see each other at distance 2 (weight 0.5) and the weak 10 (weight 1).
    EXPECT_DOUBLE_EQ(h[9], 1.0 - 0.9 * ((0.1 + 0.5) / 3.0));
    EXPECT_DOUBLE_EQ(h[11], 1.0 - 0.9 * ((0.1 + 0.5) / 3.0));
}

TEST(SubtractNeighbours, EdgesCountMissingNeighboursAsZero) {
    PitchEnergies h{};
    h[0] = 1.0;
    h[1] = 1.0;
    h[98] = 1.0;
    h[99] = 1.0;
    subtractNeighbours(h);
    EXPECT_DOUBLE_EQ(h[0], 0.7);
    EXPECT_DOUBLE_EQ(h[99], 0.7);
}

struct LevelCase {
    double energy;
    int32_t level;
};

class LevelOfEnergyTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(LevelOfEnergyTest, RoundsHalfTheLogToNearest) { EXPECT_EQ(levelOfEnergy(GetParam().energy), GetParam().level); }

INSTANTIATE_TEST_SUITE_P(Table, LevelOfEnergyTest,
                         ::testing::Values(LevelCase{1.0, 0}, LevelCase{std::exp(-1.0), -500}, LevelCase{0.5, -347},
                                           LevelCase{std::exp(-2.0), -1000}, LevelCase{std::exp(-63.9), -31950},
                                           LevelCase{std::exp(-65.0), -32000}, LevelCase{0.0, -32000}));

// A grid of 100-sample ticks.
class SegmentNotesTest : public ::testing::Test {
protected:
    SegmentNotesTest() {
        BeatMapEntry e{400, 4, 2, 0, 0};
        grid.setBeatMap({e, BeatMapEntry{800, 4, 2, 0, 0}});
    }
    struct ModelNote {
        int32_t end;
        int32_t level;
        uint8_t attr1, attr2, attr3;
    };
    // Notes of the model by segment start, indexed by pitch.
    static std::map<int32_t, std::map<int32_t, ModelNote>> bySegment(const NoteTrack& t) {
        std::map<int32_t, std::map<int32_t, ModelNote>> out;
        for (const auto& n : t.notes()) out[n->start][n->pitch] = {n->end, n->level, n->attr1, n->attr2, n->attr3};
        return out;
    }
    NoteTrack grid;
    NoteTrack peaks;
};

TEST_F(SegmentNotesTest, NoPeakNotesGiveNoSegments) {
    auto model = buildSegmentNotes(peaks, grid, true);
    EXPECT_TRUE(model->notes().empty());
    EXPECT_EQ(model->beatMap(), grid.beatMap());
}

TEST_F(SegmentNotesTest, EverySegmentGetsTheNotesBelowTheLimit) {
    peaks.addNote(0, 100, 30, 0, 0, 1, 1);
    peaks.addNote(0, 100, 70, 0, 0, 1, 1);  // above the limit: never comes out
    peaks.addNote(100, 200, 40, -700, 0, 1, 1);
    auto model = buildSegmentNotes(peaks, grid, false);
    EXPECT_EQ(model->beatMap(), grid.beatMap());
    auto segments = bySegment(*model);
    ASSERT_EQ(segments.size(), 2u);
    for (auto& [start, notes] : segments) {
        ASSERT_EQ(notes.size(), static_cast<size_t>(kModelPitchLimit)) << start;
        EXPECT_EQ(notes.begin()->first, 0);
        EXPECT_EQ(notes.rbegin()->first, kModelPitchLimit - 1);
        for (auto& [pitch, n] : notes) {
            EXPECT_EQ(n.end, start + 100);
            EXPECT_EQ(n.attr1, 0);
            EXPECT_EQ(n.attr2, 1);
            EXPECT_EQ(n.attr3, 1);
        }
    }
    for (const auto& n : model->notes()) EXPECT_LT(n->pitch, kModelPitchLimit);
    // A lone note keeps the energy its missing partials allow; silence is at the floor.
    // Its start estimate is (a/4)^2, which the fit divides by 1 + R12^2 + R19^2 + R24^2 =
    // 1.3828125: 500 ln(1 / 22.125) = -1548.3 below the note's own level (0 and -700).
    EXPECT_EQ(segments[0][30].level, -1548);
    EXPECT_EQ(segments[0][40].level, -32000);
    EXPECT_EQ(segments[100][40].level, -2248);
    EXPECT_EQ(segments[100][30].level, -32000);
}

TEST_F(SegmentNotesTest, LoudestNoteOfAPitchCounts) {
    peaks.addNote(0, 100, 30, -2000, 0, 1, 1);
    peaks.addNote(0, 100, 30, -100, 0, 1, 1);
    NoteTrack single;
    single.addNote(0, 100, 30, -100, 0, 1, 1);
    auto both = buildSegmentNotes(peaks, grid, false);
    auto one = buildSegmentNotes(single, grid, false);
    EXPECT_EQ(bySegment(*both)[0][30].level, bySegment(*one)[0][30].level);
}

TEST_F(SegmentNotesTest, OverlappingFramesMakeAShortSharedSegment) {
    peaks.addNote(0, 120, 30, 0, 0, 1, 1);
    peaks.addNote(100, 200, 34, 0, 0, 1, 1);
    auto segments = bySegment(*buildSegmentNotes(peaks, grid, false));
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0][30].end, 100);
    EXPECT_EQ(segments[100][30].end, 120);
    EXPECT_EQ(segments[120][30].end, 200);
    EXPECT_EQ(segments[0][34].level, -32000);
    EXPECT_GT(segments[100][30].level, -32000);
    EXPECT_GT(segments[100][34].level, -32000);
    EXPECT_EQ(segments[120][30].level, -32000);
}

TEST_F(SegmentNotesTest, TheFirstSegmentStartsAtZero) {
    peaks.addNote(300, 400, 30, 0, 0, 1, 1);
    auto segments = bySegment(*buildSegmentNotes(peaks, grid, false));
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0][30].end, 300);
    EXPECT_EQ(segments[0][30].level, -32000);
    EXPECT_GT(segments[300][30].level, -32000);
}

TEST_F(SegmentNotesTest, NeighbourSubtractionLowersAdjacentNotes) {
    peaks.addNote(0, 100, 30, 0, 0, 1, 1);
    peaks.addNote(0, 100, 31, 0, 0, 1, 1);
    auto plain = bySegment(*buildSegmentNotes(peaks, grid, false));
    auto subtracted = bySegment(*buildSegmentNotes(peaks, grid, true));
    // Both amplitudes drop to 0.7 of themselves: levels are 500 ln(energy), so 1000 ln 0.7 lower.
    EXPECT_NEAR(subtracted[0][30].level - plain[0][30].level, 1000.0 * std::log(0.7), 1.0);
    EXPECT_NEAR(subtracted[0][31].level - plain[0][31].level, 1000.0 * std::log(0.7), 1.0);
}

TEST_F(SegmentNotesTest, HarmonicsOfALowerNoteAreRemoved) {
    // A note with its octave, twelfth and double octave partials at the model's ratios.
    peaks.addNote(0, 100, 20, 0, 0, 1, 1);
    peaks.addNote(0, 100, 32, static_cast<int32_t>(std::lround(1000 * std::log(0.75))), 0, 1, 1);
    peaks.addNote(0, 100, 39, static_cast<int32_t>(std::lround(1000 * std::log(0.5))), 0, 1, 1);
    peaks.addNote(0, 100, 44, static_cast<int32_t>(std::lround(1000 * std::log(0.25))), 0, 1, 1);
    auto segments = bySegment(*buildSegmentNotes(peaks, grid, false));
    const int32_t fundamental = segments[0][20].level;
    EXPECT_GT(fundamental, -200);
    for (int p : {32, 39, 44}) EXPECT_LT(segments[0][p].level, fundamental - 2000) << p;
}

}  // namespace
