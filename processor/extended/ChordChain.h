// Decoding a chain of states in which, on each step, every state stays with that step's
// probability and moves to each other state with an equal share of the rest: the best path (Viterbi) and the
// posterior probability of every state on every step (forward-backward).
#pragma once

#include <vector>

#include "extended/ChordEmission.h"

namespace kalderin::extended {

// Most likely state per step for log-scores [step][state]; every state may start, and
// `stayInto[t]` is the probability of staying from step t-1 to t (stayInto[0] unused).
// On ties a state stays, and the lowest state wins at the end. Empty for no steps.
std::vector<int> bestPath(const ScoreMatrix& logScores, const std::vector<double>& stayInto);

// Posterior [step][state] of the same chain; each row sums to 1.
ScoreMatrix statePosteriors(const ScoreMatrix& logScores, const std::vector<double>& stayInto);

}  // namespace kalderin::extended
