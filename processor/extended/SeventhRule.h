// The second stage of seventh recognition: a decoded chord gets its seventh only when
// that tone, against the triad's tones, sounds through enough of the chord's beats.
#pragma once

#include <array>
#include <vector>

#include "extended/ChordVocabulary.h"

namespace kalderin::extended {

// On each sounding beat the test takes the seventh's amplitude (square root of its
// energy) over the mean amplitude of the triad's tones; the seventh counts as played when
// that ratio reaches its threshold on at least `beatShare` of the beats. A melody's
// passing tone lasts a beat or two and adds no seventh to a longer chord; a chord's own
// seventh sounds through most of it.
struct SeventhTest {
    double minorThreshold = 0.3;  // for the minor seventh (7, min7)
    double majorThreshold = 0.3;  // for the major seventh (maj7)
    double beatShare = 0.5;       // share of the sounding beats on which the seventh must reach it
};

// The largest value that at least `share` of `ratios` reach (the largest of all for a
// share of 0); 0 for no ratios.
double ratioReachedByShare(std::vector<double> ratios, double share);

// The triad of `decoded` with the seventh that passes `test` on `beatEnergies` (per beat,
// per pitch class from C; beats without triad energy do not count): a minor chord takes
// the minor seventh; a major chord the louder of the two sevenths that pass, the minor
// one when they are equal.
ChordState withSeventhOnBeats(const ChordState& decoded, const std::vector<std::array<double, 12>>& beatEnergies,
                              const SeventhTest& test);

}  // namespace kalderin::extended
