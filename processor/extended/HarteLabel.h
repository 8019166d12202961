// Chord and key names of the extended result in the common "root:quality/bass" syntax
// (C:maj, A:min, G:7, C:maj7, A:min7, N, C:maj/3), with transposition.
#pragma once

#include <string>

#include "extended/ChordVocabulary.h"

namespace kalderin::extended {

// "C", "C#", ..., "B" for pitch classes 0..11 (any integer, taken modulo 12).
std::string pitchClassName(int pitchClass);

// "maj", "min", "7", "maj7", "min7"; empty for no chord.
std::string qualityName(ChordQuality quality);

// The label of a chord whose bass note has pitch class `bass` (the root or -1: no bass part).
// Roots and bass move by `transpose` semitones. No chord is "N".
std::string chordLabel(const ChordState& chord, int bass, int transpose);

// "C:maj" or "A:min" for key codes 0..23 (major 0..11, minor 12..23), moved by `transpose`.
std::string keyLabel(int key, int transpose);

// Transposition that shows the chord shapes played with a capo on fret `capo`.
inline int transposeForCapo(int capo) { return -capo; }

}  // namespace kalderin::extended
