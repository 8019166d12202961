#include "harmony/RepetitionSmoothing.h"

#include <algorithm>
#include <cmath>

#include "maths/VectorMaths.h"

namespace kalderin {

namespace {

constexpr double kRepeatThreshold = 0.2;

}  // namespace

RepetitionMarks repetitionMarks(const ScoreRows& rows) {
    const int n = static_cast<int>(rows.size());
    RepetitionMarks marks(static_cast<size_t>(n) * static_cast<size_t>(n), 0);
    std::vector<double> diagonal(static_cast<size_t>(n));
    // Pairs of starts (i, k) with the same offset k - i walk the same diagonal of
    // row distances: compute it once per offset.
    for (int offset = -(n - 2); offset <= n - 2; ++offset) {
        if (offset == 0) continue;
        const int firstRow = std::max(0, -offset);
        const int endRow = std::min(n, n - offset);
        for (int j = firstRow; j < endRow; ++j)
            diagonal[static_cast<size_t>(j)] = squaredDistance(rows[static_cast<size_t>(j)], rows[static_cast<size_t>(j + offset)]);

        for (int i = firstRow; i <= n - 2 && i + offset <= n - 2; ++i) {
            const int k = i + offset;
            // Lengths allowed for this pair of starts, as the direct loops bound them.
            const int longest = std::min(n - 2, n - 1 - std::max(i, k));
            double sum = 0.0;
            int longestRepeat = 0;
            for (int m = 1; m <= longest; ++m) {
                sum += diagonal[static_cast<size_t>(i + m - 1)];
                if (m >= 2 && sum / m < kRepeatThreshold) longestRepeat = m;
            }
            // Every repeating length marks a prefix of the same diagonal: the longest covers them all.
            for (int l = 0; l < longestRepeat; ++l) marks[static_cast<size_t>(i + l) * n + static_cast<size_t>(k + l)] = 1;
        }
    }
    return marks;
}

void applyRepetitionMarks(ScoreRows& rows, const RepetitionMarks& marks) {
    const size_t n = rows.size();
    ScoreRows means(n);
    for (size_t t = 0; t < n; ++t) {
        ChordRow g = rows[t];
        int repeats = 0;
        for (size_t u = 0; u < n; ++u) {
            if (!marks[t * n + u]) continue;
            for (size_t c = 0; c < g.size(); ++c) g[c] *= rows[u][c];
            ++repeats;
        }
        if (repeats > 0) {
            double power = 1.0 / (repeats + 1);
            for (double& v : g) v = std::pow(v, power);
        }
        means[t] = g;
    }
    for (size_t t = 0; t < n; ++t) {
        for (size_t c = 0; c < rows[t].size(); ++c) rows[t][c] *= std::pow(means[t][c], 0.6);
        normaliseRow(rows[t]);
    }
}

void smoothRepetitions(ScoreRows& rows) { applyRepetitionMarks(rows, repetitionMarks(rows)); }

}  // namespace kalderin
