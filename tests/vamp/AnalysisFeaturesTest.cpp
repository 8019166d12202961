// The Vamp outputs taken from a result: chords per bar named as in the chord text,
// bars with their beat counts, the beats of a one-entry-per-beat map, bass notes.
#include "vamp/AnalysisFeatures.h"

#include <gtest/gtest.h>

#include "analysis/NoteTrack.h"

namespace {

using namespace kalderin_vamp;

// A lead-in of one beat, then bars of 4, 3 and 4 beats of 11025 samples each.
void fillBars(kalderin::NoteTrack& track) {
    track.setBeatMap({{11025, 1, 2, 0, 0}, {44100, 4, 2, 0, 0}, {33075, 3, 2, 0, 0}, {44100, 4, 2, 0, 0}});
}

TEST(AnalysisFeatures, OneChordPerBarAtItsFirstTickWithNForNone) {
    kalderin::NoteTrack track;
    fillBars(track);
    // C is code 14 (type 1, root 2 = C), a is 11 (minor, root 11 = A).
    track.chords = {-1, 14, 14, 14, 14, 11, 11, 11, 14, 14, 14, 14};
    const auto chords = chordsPerBar(track);
    ASSERT_EQ(chords.size(), 4u);
    const int64_t starts[] = {0, 11025, 55125, 88200};
    const char* labels[] = {"N", "C", "a", "C"};
    for (size_t i = 0; i < chords.size(); ++i) {
        EXPECT_EQ(chords[i].sample, starts[i]) << i;
        EXPECT_EQ(chords[i].label, labels[i]) << i;
    }
}

TEST(AnalysisFeatures, ChordsStopWhereTheChordListEnds) {
    kalderin::NoteTrack track;
    fillBars(track);
    track.chords = {14, 14, 14, 14, 14};
    EXPECT_EQ(chordsPerBar(track).size(), 2u);
    track.chords.clear();
    EXPECT_TRUE(chordsPerBar(track).empty());
}

TEST(AnalysisFeatures, BarsBeforeTheEndWithTheirBeatCounts) {
    kalderin::NoteTrack track;
    fillBars(track);
    const auto bars = barsOf(track, 88200);
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_EQ(bars[0].sample, 0);
    EXPECT_EQ(bars[0].beats, 1);
    EXPECT_EQ(bars[1].sample, 11025);
    EXPECT_EQ(bars[1].beats, 4);
    EXPECT_EQ(bars[2].sample, 55125);
    EXPECT_EQ(bars[2].beats, 3);
}

TEST(AnalysisFeatures, BeatsAreTheEndsOfTheBeatEntries) {
    kalderin::NoteTrack beats;
    beats.setBeatMap({{5000, 1, 2, 0, 0}, {11000, 1, 2, 0, 0}, {11050, 1, 2, 0, 0}, {11000, 1, 2, 0, 0}});
    EXPECT_EQ(beatsOf(beats, 1000000), (std::vector<int64_t>{5000, 16000, 27050, 38050}));
    EXPECT_EQ(beatsOf(beats, 27050), (std::vector<int64_t>{5000, 16000}));
}

TEST(AnalysisFeatures, BassNotesInStartOrderWithMidiPitch) {
    kalderin::NoteTrack track;
    track.addNote(22050, 33075, 25, 0, 0, 0, 0);  // pitch index 25: B2, MIDI 47
    track.addNote(0, 11025, 14, 0, 0, 0, 0);  // C2, MIDI 36
    const auto notes = bassNotesOf(track);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].sample, 0);
    EXPECT_EQ(notes[0].duration, 11025);
    EXPECT_EQ(notes[0].midiPitch, 36);
    EXPECT_EQ(notes[1].sample, 22050);
    EXPECT_EQ(notes[1].midiPitch, 47);
}

}  // namespace
