// Runs of beats with one chord, as the decoder found them, with their confidence.
#pragma once

#include <vector>

#include "extended/ChordEmission.h"
#include "extended/ChordVocabulary.h"

namespace kalderin::extended {

struct ChordSegment {
    int firstTick = 0;  // first beat of the run
    int endTick = 0;    // one past its last beat
    ChordState chord;
    int bass = -1;            // pitch class of the bass note; the root unless inverted, -1 for no chord
    double confidence = 0.0;  // mean posterior over the run of the chords sharing its root and triad
};

// The path with each change from one chord to another that falls on a silent beat moved
// to the next beat with sound: a chord lasts until the next one sounds.
std::vector<int> changesWhereSoundStarts(std::vector<int> path, const std::vector<bool>& silent,
                                         const std::vector<ChordState>& states);

// Joins equal states of the path into runs. `posteriors` is indexed like the scores.
std::vector<ChordSegment> segmentsOfPath(const std::vector<int>& path, const std::vector<ChordState>& states,
                                         const ScoreMatrix& posteriors);

}  // namespace kalderin::extended
