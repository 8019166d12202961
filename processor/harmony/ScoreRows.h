// Per-frame chord score rows of the harmony analyser and the row normalisation
// every step of it ends with.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace kalderin {

using ChordRow = std::array<double, 24>;  // one score per chord code 0..23
using ScoreRows = std::vector<ChordRow>;  // one row per grid frame

// Divides by the sum of the entries, summed in index order; a zero sum leaves the row.
template <size_t N>
void normaliseRow(std::array<double, N>& row) {
    double sum = 0.0;
    for (double v : row) sum += v;
    if (sum != 0.0)
        for (double& v : row) v /= sum;
}

inline void normaliseRows(ScoreRows& rows) {
    for (ChordRow& row : rows) normaliseRow(row);
}

}  // namespace kalderin
