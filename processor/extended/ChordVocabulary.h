// The chords the beat-level decoder chooses from: no chord, major and minor triads,
// and for the sevenths vocabulary also dominant, major and minor sevenths on every root.
#pragma once

#include <array>
#include <vector>

namespace kalderin::extended {

enum class ChordQuality { None, Major, Minor, Dominant7, Major7, Minor7 };
enum class Vocabulary { MajMin, Sevenths };

// Roots are pitch classes counted from C = 0; the no-chord state has root -1.
struct ChordState {
    ChordQuality quality = ChordQuality::None;
    int root = -1;
    bool operator==(const ChordState&) const = default;
};

// State 0 is no chord, then 12 major, 12 minor (and 12 each of 7, maj7, min7).
std::vector<ChordState> chordStates(Vocabulary vocabulary);

// The triad a chord is built on: Major for Major, Dominant7 and Major7; Minor for Minor and Minor7.
ChordQuality triadOf(ChordQuality quality);

// Interval of the third above the root (4 or 3), and of the seventh (10, 11, or -1 for triads).
int thirdInterval(ChordQuality quality);
int seventhInterval(ChordQuality quality);

// Chord tones weighted 1 (the seventh `seventhWeight`), scaled to unit length; all zero for no chord.
std::array<double, 12> chordTemplate(const ChordState& chord, double seventhWeight);

}  // namespace kalderin::extended
