// The repetition marks written straight from their definition: a triple loop over
// start, length and other start, each mean distance evaluated from scratch. The
// engine's running-sum form must give exactly the same marks.
#pragma once

#include "harmony/RepetitionSmoothing.h"
#include "harmony/ScoreRows.h"

namespace plainforms {

// Mean squared distance between the rows of frames i + l and k + l, l = 0..m-1,
// stopping early when either index reaches the end; 0 for m <= 0.
double repetitionDistance(const kalderin::ScoreRows& rows, int i, int k, int m);

// Marks every pair of frames that lie at the same offset in two stretches of at
// least two frames whose mean distance is below 0.2.
kalderin::RepetitionMarks repetitionMarks(const kalderin::ScoreRows& rows);

}  // namespace plainforms
