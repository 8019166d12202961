// Repetition smoothing: stretches of frames whose chord scores repeat elsewhere in
// the piece are pulled towards the geometric mean of all their repeats.
#pragma once

#include <cstdint>
#include <vector>

#include "harmony/ScoreRows.h"

namespace kalderin {

// N x N marks, row-major: mark (t, u) at t * N + u says frame u repeats frame t.
using RepetitionMarks = std::vector<uint8_t>;

// Marks every pair of frames that lie at the same offset in two stretches of at
// least two frames whose mean squared row distance is below 0.2. One running sum per
// pair of starts as the length grows, so each mean adds its terms in frame order.
RepetitionMarks repetitionMarks(const ScoreRows& rows);

// Multiplies each row by the geometric mean of itself and its marked repeats,
// raised to 0.6, then normalises. All means are taken before any row changes.
void applyRepetitionMarks(ScoreRows& rows, const RepetitionMarks& marks);

// The whole smoothing step.
void smoothRepetitions(ScoreRows& rows);

}  // namespace kalderin
