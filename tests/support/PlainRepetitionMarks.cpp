/*
 * Reference form of the repetition marks: for each start i, length m and other start k it
 * recomputes the mean squared row distance from scratch and marks every aligned frame pair of
 * stretches closer than the threshold. repetitionMarks calls repetitionDistance in its innermost
 * loop, so the cost grows with the fourth power of the frame count.
 */
#include "tests/support/PlainRepetitionMarks.h"

#include "maths/VectorMaths.h"

namespace plainforms {

namespace {
constexpr double kRepeatThreshold = 0.2;
}  // namespace

double repetitionDistance(const kalderin::ScoreRows& rows, int i, int k, int m) {
    const int n = static_cast<int>(rows.size());
    if (m <= 0) return 0.0;
    double sum = 0.0;
    int terms = 0;
    for (int l = 0; l < m; ++l) {
        // The mean is over the terms actually summed: n = 5, i = 3, k = 0, m = 3 sums only l = 0
        // and 1 and divides by 2.
        if (i + l >= n || k + l >= n) break;
        sum += kalderin::squaredDistance(rows[static_cast<size_t>(i + l)], rows[static_cast<size_t>(k + l)]);
        ++terms;
    }
    return terms > 0 ? sum / terms : 0.0;
}

kalderin::RepetitionMarks repetitionMarks(const kalderin::ScoreRows& rows) {
    const int n = static_cast<int>(rows.size());
    kalderin::RepetitionMarks marks(static_cast<size_t>(n) * static_cast<size_t>(n), 0);
    for (int i = 0; i <= n - 2; ++i) {
        // These bounds keep both stretches whole, so every distance here averages all m terms;
        // with n = 4 only m = 2 and i, k in {0, 1} qualify.
        for (int m = 2; m <= n - 2 && i + m < n; ++m) {
            for (int k = 0; k <= n - 2 && k + m < n; ++k) {
                if (k == i) continue;
                // The test is strict: a mean of exactly 0.2 marks nothing, and marks only ever go
                // from 0 to 1.
                if (repetitionDistance(rows, i, k, m) < kRepeatThreshold)
                    for (int l = 0; l < m; ++l) marks[static_cast<size_t>(i + l) * n + static_cast<size_t>(k + l)] = 1;
            }
        }
    }
    return marks;
}

}  // namespace plainforms
