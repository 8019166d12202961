// Repetition smoothing: stretches of frames whose chord scores repeat elsewhere in
// the piece are pulled towards the geometric mean of all their repeats.
#pragma once

#include <cstdint>
#include <vector>

#include "harmony/ScoreRows.h"

namespace kalderin {

// N x N marks, row-major: mark (t, u) at t * N + u says frame u repeats frame t.
using RepetitionMarks = std::vector<uint8_t>;

// Mean squared distance between the rows of frames i + l and k + l, l = 0..m-1,
// stopping early when either index reaches the end; 0 for m <= 0.
double repetitionDistance(const ScoreRows& rows, int i, int k, int m);

// Marks every pair of frames that lie at the same offset in two stretches of at
// least two frames whose mean distance is below 0.2. Written as the triple loop
// over start, length and other start, evaluating each mean from scratch.
RepetitionMarks repetitionMarksDirect(const ScoreRows& rows);

// The same marks with a running sum per pair of starts as the length grows: the
// same terms are added in the same order, so every mean is bit-identical.
RepetitionMarks repetitionMarks(const ScoreRows& rows);

// Multiplies each row by the geometric mean of itself and its marked repeats,
// raised to 0.6, then normalises. All means are taken before any row changes.
void applyRepetitionMarks(ScoreRows& rows, const RepetitionMarks& marks);

// The whole smoothing step.
void smoothRepetitions(ScoreRows& rows);

}  // namespace kalderin
