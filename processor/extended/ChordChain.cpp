/*
 * Decodes a chord-state sequence from per-step log scores. At step t the chain stays with
 * probability stayInto[t] and splits the rest evenly over the other states. bestPath gives the
 * single most likely path (Viterbi), and statePosteriors gives each step's state probabilities
 * (forward-backward). Both read logScores as steps by states and use stayInto[t] for the move into
 * step t, so stayInto[0] is never read.
 */
#include "extended/ChordChain.h"

#include <algorithm>
#include <cmath>

namespace kalderin::extended {

namespace {

// Example: a stay of 0.9 over 5 states gives 0.025 to each other state.
double otherTransition(double selfTransition, size_t states) {
    return states > 1 ? (1.0 - selfTransition) / static_cast<double>(states - 1) : 0.0;
}

// exp(score - max of the row): likelihoods on a scale that cannot overflow.
std::vector<double> scaledLikelihood(const std::vector<double>& row) {
    // The row's best state scales to exactly 1. The common factor cancels when the rows are
    // normalised later.
    double top = *std::max_element(row.begin(), row.end());
    std::vector<double> out(row.size());
    for (size_t s = 0; s < row.size(); ++s) out[s] = std::exp(row[s] - top);
    return out;
}

void normalise(std::vector<double>& v) {
    double sum = 0.0;
    for (double x : v) sum += x;
    // An all-zero vector is left as it is, not divided by zero.
    if (sum > 0.0)
        for (double& x : v) x /= sum;
}

}  // namespace

std::vector<int> bestPath(const ScoreMatrix& logScores, const std::vector<double>& stayInto) {
    const size_t steps = logScores.size();
    if (steps == 0) return {};
    const size_t n = logScores[0].size();

    std::vector<double> delta = logScores[0], next(n);
    std::vector<std::vector<int>> from(steps, std::vector<int>(n, 0));
    for (size_t t = 1; t < steps; ++t) {
        const double stay = std::log(stayInto[t]);
        // A single state can only stay; the tiny value only fills the variable.
        const double move = n > 1 ? std::log(otherTransition(stayInto[t], n)) : -1.0e300;
        // With equal moves, the best predecessor other than staying is the best state overall.
        size_t top = 0;
        for (size_t s = 1; s < n; ++s)
            if (delta[s] > delta[top]) top = s;
        for (size_t s = 0; s < n; ++s) {
            double stayed = delta[s] + stay;
            double moved = delta[top] + move;
            // A tie between moving and staying keeps the state.
            if (top != s && moved > stayed) {
                next[s] = moved + logScores[t][s];
                from[t][s] = static_cast<int>(top);
            } else {
                next[s] = stayed + logScores[t][s];
                from[t][s] = static_cast<int>(s);
            }
        }
        delta.swap(next);
    }
    std::vector<int> path(steps);
    size_t last = 0;
    for (size_t s = 1; s < n; ++s)
        if (delta[s] > delta[last]) last = s;
    path[steps - 1] = static_cast<int>(last);
    for (size_t t = steps - 1; t > 0; --t) path[t - 1] = from[t][path[t]];
    return path;
}

ScoreMatrix statePosteriors(const ScoreMatrix& logScores, const std::vector<double>& stayInto) {
    const size_t steps = logScores.size();
    if (steps == 0) return {};
    const size_t n = logScores[0].size();
    ScoreMatrix like(steps);
    for (size_t t = 0; t < steps; ++t) like[t] = scaledLikelihood(logScores[t]);

    // Transition applied to a vector: stay * v[s] + move * (sum - v[s]).
    auto propagate = [&](const std::vector<double>& v, size_t into) {
        const double stay = stayInto[into], move = otherTransition(stayInto[into], n);
        double sum = 0.0;
        for (double x : v) sum += x;
        std::vector<double> out(n);
        for (size_t s = 0; s < n; ++s) out[s] = stay * v[s] + move * (sum - v[s]);
        return out;
    };

    // beta starts uniform, so the last step's backward factor is a constant that normalisation
    // removes.
    ScoreMatrix alpha(steps), beta(steps, std::vector<double>(n, 1.0 / static_cast<double>(n)));
    alpha[0] = like[0];
    normalise(alpha[0]);
    for (size_t t = 1; t < steps; ++t) {
        alpha[t] = propagate(alpha[t - 1], t);
        for (size_t s = 0; s < n; ++s) alpha[t][s] *= like[t][s];
        // Normalising every step keeps long sequences from underflowing; the posteriors only need
        // proportions.
        normalise(alpha[t]);
    }
    for (size_t t = steps - 1; t > 0; --t) {
        std::vector<double> weighted(n);
        for (size_t s = 0; s < n; ++s) weighted[s] = like[t][s] * beta[t][s];
        // Step t's transition links t-1 to t, matching the index the forward pass uses for the
        // move into t.
        beta[t - 1] = propagate(weighted, t);
        normalise(beta[t - 1]);
    }
    ScoreMatrix posterior(steps, std::vector<double>(n));
    for (size_t t = 0; t < steps; ++t) {
        for (size_t s = 0; s < n; ++s) posterior[t][s] = alpha[t][s] * beta[t][s];
        normalise(posterior[t]);
    }
    return posterior;
}

}  // namespace kalderin::extended
