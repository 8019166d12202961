// A Standard MIDI File (format 0, one track) of an extended result: a tempo map that
// puts every beat on a quarter note, a time signature at every change of bar length,
// and each chord as a block chord (bass note an octave below the chord tones).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "extended/ExtendedResult.h"

namespace kalderin::extended {

inline constexpr int kMidiTicksPerQuarter = 480;

// Variable-length quantity as MIDI files store delta times and lengths.
std::vector<uint8_t> midiVariableLength(uint32_t value);

// MIDI note numbers of a chord: the bass note (octave from C2) then the chord tones (from C4).
std::vector<int> blockChordNotes(const ChordState& chord, int bass);

// The whole file.
std::vector<uint8_t> midiFileBytes(const ExtendedResult& result);

}  // namespace kalderin::extended
