// The MIDI file of an extended result, byte for byte.
#include <gtest/gtest.h>

#include "extended/MidiFileWriter.h"

namespace {

using namespace kalderin::extended;
using Bytes = std::vector<uint8_t>;

TEST(MidiFileWriter, VariableLengthQuantities) {
    EXPECT_EQ(midiVariableLength(0), (Bytes{0x00}));
    EXPECT_EQ(midiVariableLength(0x7F), (Bytes{0x7F}));
    EXPECT_EQ(midiVariableLength(0x80), (Bytes{0x81, 0x00}));
    EXPECT_EQ(midiVariableLength(0x3FFF), (Bytes{0xFF, 0x7F}));
    EXPECT_EQ(midiVariableLength(0x200000), (Bytes{0x81, 0x80, 0x80, 0x00}));
}

TEST(MidiFileWriter, BlockChords) {
    EXPECT_EQ(blockChordNotes({ChordQuality::Major, 0}, 0), (std::vector<int>{36, 60, 64, 67}));
    EXPECT_EQ(blockChordNotes({ChordQuality::Minor7, 9}, 0), (std::vector<int>{36, 69, 72, 76, 79}));
    EXPECT_TRUE(blockChordNotes({}, -1).empty());
}

TEST(MidiFileWriter, WholeFile) {
    // Lead-in tick of 0.5 s, then two beats of 0.5 s and one of 0.25 s; one bar from tick 1.
    ExtendedResult r;
    r.tickTimes = {0.0, 0.5, 1.0, 1.5, 1.75};
    r.barStartTicks = {1};
    r.meter = 3;
    ExtendedChord none, c;
    c.chord = {ChordQuality::Major, 0};
    c.bass = 0;
    r.chords = {none, c};
    r.chordStartTicks = {0, 1};
    const Bytes want{
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0,  // format 0, one track, 480 per quarter
        'M', 'T', 'r', 'k', 0, 0, 0, 81,
        0x00, 0xFF, 0x03, 8, 'K', 'a', 'l', 'd', 'e', 'r', 'i', 'n',
        0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,               // 500000 us per quarter
        0x00, 0xFF, 0x58, 0x04, 1, 2, 24, 8,                    // the lead-in: 1/4
        0x83, 0x60, 0xFF, 0x58, 0x04, 3, 2, 24, 8,              // tick 480: 3/4
        0x00, 0x90, 36, 80, 0x00, 0x90, 60, 80, 0x00, 0x90, 64, 80, 0x00, 0x90, 67, 80,
        0x87, 0x40, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90,         // tick 1440: 250000 us
        0x83, 0x60, 0x80, 36, 0, 0x00, 0x80, 60, 0, 0x00, 0x80, 64, 0, 0x00, 0x80, 67, 0,
        0x00, 0xFF, 0x2F, 0x00};
    EXPECT_EQ(midiFileBytes(r), want);
}

}  // namespace
