// Chord codes and their names: code = 12 * type + root, root 0 is A#.
#pragma once

#include <string>

namespace kalderin {

// Moves a chord's root by `shift` semitones, keeping its type; codes below 0 stay.
int transposeChord(int code, int shift);
// Name of a chord code ("c", "C#", "a7", ...), empty outside 0..47.
const std::string& chordName(int code);
// The first code whose name equals `name` (case-sensitive), or -1.
int chordCodeOf(const std::string& name);

}  // namespace kalderin
