// What the Vamp outputs show, taken from one analysis: chords and bars from the result
// track's bar map, beats from the beat tracker's map, and the front end's bass notes.
// Times are samples at the analysis rate (22050 per second) from the stream's start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kalderin {
class NoteTrack;
}

namespace kalderin_vamp {

struct TimedLabel {
    int64_t sample = 0;
    std::string label;
};

struct Bar {
    int64_t sample = 0;
    int beats = 0;
};

struct BassNote {
    int64_t sample = 0;
    int64_t duration = 0;
    int midiPitch = 0;
};

// One label per bar at the bar's first tick: the chord's name as in the chord text,
// "N" for no chord. Only bars the chord list reaches.
std::vector<TimedLabel> chordsPerBar(const kalderin::NoteTrack& result);

// Bar starts before `length` with the number of beats in each.
std::vector<Bar> barsOf(const kalderin::NoteTrack& result, int64_t length);

// The beats of a beat map of one entry per beat (each entry ends on a beat), before `length`.
std::vector<int64_t> beatsOf(const kalderin::NoteTrack& beats, int64_t length);

// The bass notes in start order, pitch as a MIDI note number.
std::vector<BassNote> bassNotesOf(const kalderin::NoteTrack& bassNotes);

}  // namespace kalderin_vamp
