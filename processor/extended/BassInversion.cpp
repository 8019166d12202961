/*
 * Picks the sounding bass of a chord from its bass energy per pitch class, using the third and
 * seventh intervals of its quality.
 */
#include "extended/BassInversion.h"

namespace kalderin::extended {

int bassOfChord(const ChordState& chord, const std::array<double, 12>& bassEnergy, double dominance) {
    if (chord.quality == ChordQuality::None) return -1;
    double total = 0.0;
    int strongest = 0;
    for (int pc = 0; pc < 12; ++pc) {
        total += bassEnergy[pc];
        if (bassEnergy[pc] > bassEnergy[strongest]) strongest = pc;
    }
    // A tie keeps the lower pitch class. A zero or NaN total falls back to the root.
    if (!(total > 0.0) || bassEnergy[strongest] < dominance * total) return chord.root;
    // Adding 12 keeps the interval non-negative. Example: root 9 and strongest 4 give 7, the
    // fifth.
    const int interval = (strongest - chord.root + 12) % 12;
    const bool chordTone = interval == thirdInterval(chord.quality) || interval == 7 ||
                           (seventhInterval(chord.quality) >= 0 && interval == seventhInterval(chord.quality));
    return chordTone ? strongest : chord.root;
}

}  // namespace kalderin::extended
