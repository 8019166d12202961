/*
 * Estimates musical keys from a pitch-class profile by matching level-weighted RMS profiles
 * against 24 key templates. estimate first fills one distribution over all frames. Then, for each
 * frame, it tries every window of up to 32 frames that contains that frame. It keeps the window
 * whose distribution is least ambiguous, meaning its runner-up key is smallest relative to its
 * best key.
 */
#include "harmony/KeyEstimator.h"

#include <algorithm>
#include <cmath>

#include "harmony/PitchClassProfile.h"
#include "harmony/ScoreRows.h"
#include "maths/VectorMaths.h"

namespace kalderin {

int keyOf(const KeyDistribution& p) {
    int best = 0;
    // Strict comparison: ties go to the lowest key code.
    for (int k = 1; k < 24; ++k)
        if (p[static_cast<size_t>(k)] > p[static_cast<size_t>(best)]) best = k;
    return best;
}

double ambiguityOf(const KeyDistribution& p) {
    KeyDistribution sorted = p;
    std::partial_sort(sorted.begin(), sorted.begin() + 2, sorted.end(), std::greater<double>());
    // This also catches an all-zero distribution, which then counts as fully ambiguous.
    if (!(sorted[0] > 0.0)) return 1.0;
    return sorted[1] / sorted[0];
}

KeyEstimator::KeyEstimator() : templates_(buildKeyTemplates()) {}

KeyDistribution KeyEstimator::windowDistribution(const PitchClassProfile& profile, int start, int length,
                                                 bool* hasProfile) const {
    ProfileRow rms{};
    for (int j = start; j < start + length; ++j) {
        const PitchClassProfile::Frame& f = profile.frames[static_cast<size_t>(j)];
        for (size_t b = 0; b < 12; ++b) {
            double v = f.level * f.profile[b];
            rms[b] += v * v;
        }
    }
    // Divides by the window length, so the length must be at least 1.
    for (double& v : rms) v = std::sqrt(v / length);
    double norm = std::sqrt(dotProduct(rms, rms));
    if (hasProfile) *hasProfile = norm != 0.0;
    scaleToUnitLength(rms);

    KeyDistribution p{};
    for (size_t k = 0; k < 24; ++k) p[k] = dotProduct(rms, templates_[k]);
    normaliseRow(p);
    return p;
}

void KeyEstimator::estimate(const PitchClassProfile& profile) {
    const int n = profile.frameCount();
    global_ = KeyDistribution{};
    local_.assign(static_cast<size_t>(n), LocalKey{});
    if (n == 0) return;

    global_ = windowDistribution(profile, 0, n);

    const int widest = std::min(n, 32);
    for (int t = 0; t < n; ++t) {
        LocalKey best;
        best.start = t;
        best.length = 1;
        // The single-frame window is the baseline even when it is silent; wider windows are tried
        // only when they have sound.
        best.probabilities = windowDistribution(profile, t, 1);
        best.key = keyOf(best.probabilities);
        best.ambiguity = ambiguityOf(best.probabilities);

        for (int m = 2; m <= widest; ++m) {
            // An odd window cannot be centred on t: try it both ways.
            int placements = m % 2 == 0 ? 1 : 2;
            for (int q = 0; q < placements; ++q) {
                // For t = 10, m = 3 gives frames 9..11 and 10..12, and m = 4 gives 8..11. At t =
                // 0, m = 4 starts at -2 and is cut to frames 0..1.
                int s = t - m / 2 + q;
                int first = std::max(s, 0);
                int length = std::min(s + m, n) - first;
                length = std::clamp(length, 1, n);
                if (first + length > n) continue;  // cannot happen for 0 <= t < n; keeps reads in range

                bool hasProfile = false;
                KeyDistribution p = windowDistribution(profile, first, length, &hasProfile);
                if (!hasProfile) continue;
                double ambiguity = ambiguityOf(p);
                // Strict less-than keeps the narrowest, earliest window on a tie.
                if (ambiguity < best.ambiguity) {
                    best.key = keyOf(p);
                    best.start = first;
                    best.length = length;
                    best.probabilities = p;
                    best.ambiguity = ambiguity;
                }
            }
        }
        local_[static_cast<size_t>(t)] = best;
    }
}

}  // namespace kalderin
