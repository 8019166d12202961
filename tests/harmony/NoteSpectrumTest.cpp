// Rendering notes onto the grid: frame count, coverage, levels, hidden notes,
// decay weighting, the neighbour test, normalisation and trailing frames.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/NoteTrack.h"
#include "harmony/NoteSpectrum.h"

using namespace kalderin;

namespace {

// Ticks of 250 samples, four to an entry of 1000 samples.
class RenderTest : public ::testing::Test {
protected:
    RenderTest() {
        BeatMapEntry entry;
        entry.length = 1000;
        entry.count = 4;
        track.setBeatMap({entry});
    }
    // Coverage of the fraction x of a frame without decay weighting, as the
    // per-mille table gives it.
    static double plainCover(double x) {
        double j = std::floor(1000.0 * x + 0.5);
        return j > 0 ? (std::min(j, 999.0) + 1.0) / 1000.0 : 0.0;
    }
    NoteTrack track;
};

TEST_F(RenderTest, EmptyTrackGivesEmptySpectrum) {
    EXPECT_TRUE(renderNoteSpectrum(track, kPerTick)->frames.empty());
    EXPECT_TRUE(renderNoteSpectrum(track, 0)->frames.empty());
}

TEST_F(RenderTest, NoteInsideOneFrameAddsItsCoverageThere) {
    track.addNote(25, 150, 40, 0, 0, 1, 1);   // ticks 0.1 .. 0.6
    track.addNote(500, 750, 20, 0, 0, 1, 1);  // the whole of tick 2: the reference
    auto s = renderNoteSpectrum(track, kPerTick);
    ASSERT_EQ(s->frames.size(), 3u);  // frame 3 (the end of the last note) is empty and dropped
    EXPECT_NEAR(s->frames[2][20], 1.0, 1e-15);
    EXPECT_NEAR(s->frames[0][40], (plainCover(0.6) - plainCover(0.1)) / plainCover(1.0), 1e-12);
    EXPECT_EQ(s->frames[1][40], 0.0);
    EXPECT_EQ(s->frames[2][40], 0.0);
}

TEST_F(RenderTest, CoverageRoundsToTheNearestThousandth) {
    // Ticks of 249.75 samples: a note over samples 0..125 covers 0.5005 of tick 0, which
    // rounds to 501 thousandths (coverage 0.502); one over 0..100 covers 0.4004 (0.401).
    track.setBeatMap({BeatMapEntry{999, 4, 2, 0, 0}});
    track.addNote(0, 125, 40, 0, 0, 1, 1);
    track.addNote(0, 100, 20, 0, 0, 1, 1);
    auto s = renderNoteSpectrum(track, kPerTick);
    ASSERT_FALSE(s->frames.empty());
    EXPECT_NEAR(s->frames[0][40], 1.0, 1e-15);
    EXPECT_NEAR(s->frames[0][20], 0.401 / 0.502, 1e-12);
}

TEST_F(RenderTest, NoteAcrossFramesSplitsItsCoverage) {
    track.addNote(125, 562, 40, 0, 0, 1, 1);  // ticks 0.5 .. 2.248
    auto s = renderNoteSpectrum(track, kPerTick);
    ASSERT_EQ(s->frames.size(), 3u);
    const double full = 1.0;  // the middle frame is the largest
    EXPECT_NEAR(s->frames[1][40], full, 1e-15);
    EXPECT_NEAR(s->frames[0][40], plainCover(1.0) - plainCover(0.5), 1e-12);
    EXPECT_NEAR(s->frames[2][40], plainCover(0.248), 1e-12);
}

TEST_F(RenderTest, FrameLengthWeightsTheContribution) {
    // Second entry has ticks of 500 samples: the same share of a longer frame weighs double.
    BeatMapEntry shortTicks{1000, 4, 2, 0, 0}, longTicks{2000, 4, 2, 0, 0};
    track.setBeatMap({shortTicks, longTicks});
    track.addNote(0, 250, 30, 0, 0, 1, 1);      // tick 0, 250 samples
    track.addNote(1000, 1500, 31, 0, 0, 1, 1);  // tick 4, 500 samples
    auto s = renderNoteSpectrum(track, kPerTick);
    ASSERT_EQ(s->frames.size(), 5u);
    EXPECT_NEAR(s->frames[4][31], 1.0, 1e-15);
    EXPECT_NEAR(s->frames[0][30], 0.5, 1e-12);
}

struct LevelCase {
    int32_t level;
    double energy;  // relative to a level-0 note
};

class RenderLevelTest : public RenderTest, public ::testing::WithParamInterface<LevelCase> {};

// Levels are 1000 ln(amplitude) read as signed 16-bit; the energy is the square.
TEST_P(RenderLevelTest, EnergyIsTheSquaredAmplitude) {
    track.addNote(0, 250, 40, 0, 0, 1, 1);
    track.addNote(250, 500, 41, GetParam().level, 0, 1, 1);
    auto s = renderNoteSpectrum(track, kPerTick);
    ASSERT_GE(s->frames.size(), 2u);
    EXPECT_NEAR(s->frames[1][41] / s->frames[0][40], GetParam().energy, GetParam().energy * 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Table, RenderLevelTest,
                         ::testing::Values(LevelCase{-500, std::exp(-1.0)}, LevelCase{-1000, std::exp(-2.0)},
                                           LevelCase{65536 - 500, std::exp(-1.0)},
                                           LevelCase{33000, std::exp(0.002 * (33000 - 65536))}));

struct HiddenCase {
    const char* what;
    uint32_t flags;
    uint8_t attr3;
    int32_t pitch;
};

class RenderHiddenTest : public RenderTest, public ::testing::WithParamInterface<HiddenCase> {};

TEST_P(RenderHiddenTest, NoteIsLeftOut) {
    track.addNote(0, 250, 20, 0, 0, 1, 1);
    Note* hidden = track.addNote(250, 500, GetParam().pitch, 0, 0, 1, GetParam().attr3);
    hidden->flags |= GetParam().flags;
    auto s = renderNoteSpectrum(track, kPerTick);
    ASSERT_EQ(s->frames.size(), 1u) << GetParam().what;
    EXPECT_EQ(s->frames[0][20], 1.0);
}

INSTANTIATE_TEST_SUITE_P(Table, RenderHiddenTest,
                         ::testing::Values(HiddenCase{"flag 25", 1u << 25, 1, 30},
                                           HiddenCase{"flag 28", 1u << 28, 1, 30},
                                           HiddenCase{"attribute 10", 0, 10, 30}, HiddenCase{"pitch 100", 0, 1, 100},
                                           HiddenCase{"negative pitch", 0, 1, -3}));

TEST_F(RenderTest, FlagsOutsideTheHiddenRangeDoNotHide) {
    Note* n = track.addNote(0, 250, 20, 0, 0, 1, 1);
    n->flags |= (1u << 24) | (1u << 29);
    EXPECT_EQ(renderNoteSpectrum(track, kPerTick)->frames.size(), 1u);
}

TEST_F(RenderTest, DecayWeightingFavoursTheFrameStart) {
    // Per entry (1000 samples): the first half of entry 0 against the whole of entry 1.
    track.addNote(0, 500, 40, 0, 0, 1, 1);
    track.addNote(1000, 2000, 20, 0, 0, 1, 1);
    auto plain = renderNoteSpectrum(track, 0);
    auto decay = renderNoteSpectrum(track, kDecayWeighting);
    ASSERT_EQ(plain->frames.size(), 2u);
    ASSERT_EQ(decay->frames.size(), 2u);
    EXPECT_NEAR(plain->frames[0][40], plainCover(0.5), 1e-12);

    double half = 0.0, whole = 0.0;
    for (int m = 0; m < 1000; ++m) {
        double w = std::exp(-4.0 * (m / 1000.0) * (m / 1000.0));
        whole += w;
        if (m <= 500) half += w;
    }
    EXPECT_NEAR(decay->frames[0][40], half / whole, 1e-12);
    EXPECT_GT(decay->frames[0][40], plain->frames[0][40]);
}

TEST_F(RenderTest, NeighbourTestSquaresCoverageNextToANeighbour) {
    track.addNote(0, 125, 40, 0, 0, 1, 1);  // half of tick 0
    track.addNote(0, 125, 42, 0, 0, 1, 1);  // a whole tone above, same half
    track.addNote(0, 125, 60, 0, 0, 1, 1);  // no neighbour
    track.addNote(250, 500, 20, 0, 0, 1, 1);
    auto plain = renderNoteSpectrum(track, kPerTick);
    auto tested = renderNoteSpectrum(track, kPerTick | kNeighbourTest);
    const double c = plainCover(0.5);
    EXPECT_NEAR(plain->frames[0][40], c, 1e-12);
    EXPECT_NEAR(tested->frames[0][40], c * c, 1e-12);
    EXPECT_NEAR(tested->frames[0][42], c * c, 1e-12);
    EXPECT_NEAR(tested->frames[0][60], c, 1e-12);
    EXPECT_NEAR(tested->frames[1][20], 1.0, 1e-12);
}

TEST_F(RenderTest, NeighbourInAnotherFrameDoesNotCount) {
    track.addNote(0, 125, 40, 0, 0, 1, 1);
    track.addNote(250, 500, 41, 0, 0, 1, 1);  // a semitone away, next tick
    auto tested = renderNoteSpectrum(track, kPerTick | kNeighbourTest);
    EXPECT_NEAR(tested->frames[0][40], plainCover(0.5), 1e-12);
}

TEST_F(RenderTest, NoteStartingBeforeTheGridIsClipped) {
    track.addNote(-300, 100, 40, 0, 0, 1, 1);  // ticks -1.2 .. 0.4
    track.addNote(250, 500, 20, 0, 0, 1, 1);
    auto s = renderNoteSpectrum(track, kPerTick);
    ASSERT_EQ(s->frames.size(), 2u);
    EXPECT_NEAR(s->frames[0][40], plainCover(0.4), 1e-12);
}

TEST_F(RenderTest, PastTheLastEntryTheLastEntryRepeats) {
    track.addNote(10000, 10250, 40, 0, 0, 1, 1);  // tick 40, entry 10
    auto perTick = renderNoteSpectrum(track, kPerTick);
    ASSERT_EQ(perTick->frames.size(), 41u);
    EXPECT_EQ(perTick->frames[40][40], 1.0);
    auto perEntry = renderNoteSpectrum(track, 0);
    ASSERT_EQ(perEntry->frames.size(), 11u);
    EXPECT_EQ(perEntry->frames[10][40], 1.0);
}

}  // namespace
