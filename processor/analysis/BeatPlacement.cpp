/*
 * Places beats of a known period on an onset curve measured in hops. findBeatPhase picks the grid
 * offset with the highest mean onset, findAnchorBeat picks the centre of the strongest seven-beat
 * run on that grid, and placeBeats walks backward and then forward from it, choosing each beat by
 * a five-beat score and snapping it to a nearby onset peak. All grid positions are rounded with
 * nearestInt64, and the stored beats are converted to samples with int32 saturation.
 */
#include "analysis/BeatPlacement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "maths/Rounding.h"

namespace kalderin {

namespace {

// Largest g >= 0 with first + nearestInt64(g * period) < len, searched down from the
// rounded beat count, which is never below it.
int64_t lastGridBeat(int64_t first, double period, int64_t len) {
    // e.g. first 10, period 99, len 1000: 990 / 99 gives 10, but 10 + 990 is not below 1000, so g
    // becomes 9.
    int64_t g = nearestInt64(static_cast<double>(len - first) / period);
    while (g > 0 && first + nearestInt64(static_cast<double>(g) * period) >= len) --g;
    return g;
}

float onsetAt(const std::vector<float>& onset, int64_t u) {
    // Positions off either end count as zero onset, so scores near the edges stay defined.
    return u >= 0 && u < static_cast<int64_t>(onset.size()) ? onset[static_cast<size_t>(u)] : 0.0f;
}

int32_t toSamples(int64_t hops, double hop) {
    int64_t s = nearestInt64(static_cast<double>(hops) * hop);
    // Clamped so a long curve or large hop cannot overflow the int32 result.
    return static_cast<int32_t>(std::clamp<int64_t>(s, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

int findBeatPhase(const std::vector<float>& onset, double period) {
    const int64_t len = static_cast<int64_t>(onset.size());
    // A NaN period fails the first test; the curve must also hold more than floor(period) hops.
    if (!(period >= 1.0) || std::floor(period) >= static_cast<double>(len)) return 0;
    const int64_t c0 = static_cast<int64_t>(std::floor(period));
    const int64_t g = lastGridBeat(c0, period, len);
    double best = 0.0;
    int64_t phase = 0;
    // Every offset from 0 to floor(period) is tried over the same g + 1 beats, counted from the
    // latest offset, so the means compare equal beat counts.
    for (int64_t j = 0; j <= c0; ++j) {
        double sum = 0.0;
        for (int64_t k = 0; k <= g; ++k) {
            int64_t index = j + nearestInt64(static_cast<double>(k) * period);
            if (index >= len) break;
            sum += onset[static_cast<size_t>(index)];
        }
        double mean = sum / static_cast<double>(g + 1);
        // Strict comparison keeps the earliest offset on ties; if no offset has a positive mean,
        // phase stays 0.
        if (mean > best) {
            best = mean;
            phase = j;
        }
    }
    return static_cast<int>(phase);
}

int findAnchorBeat(const std::vector<float>& onset, double period, int phase) {
    const int64_t len = static_cast<int64_t>(onset.size());
    if (!(period >= 1.0)) return 0;
    const int64_t beatsAfter = nearestInt64(static_cast<double>(len - phase) / period);
    // No beat fits after the phase, so the anchor falls back to hop 0.
    if (beatsAfter <= 0) return 0;
    const int64_t g = lastGridBeat(phase, period, len);
    // Used when no run of seven beats fits (g < 6) or none has positive onset; e.g. phase 5,
    // period 100, 21 beats after gives 5 + 10 * 100 = 1005.
    int64_t anchor = phase + nearestInt64(static_cast<double>(beatsAfter / 2) * period);
    double record = 0.0;
    // Run j covers grid beats j..j+6; its centre is beat j+3, and strict comparison keeps the
    // earliest strongest run.
    for (int64_t j = 0; j <= g - 6; ++j) {
        double run = 0.0;
        for (int64_t k = 0; k <= 6; ++k) {
            int64_t index = phase + nearestInt64(static_cast<double>(j + k) * period);
            if (index >= len) break;
            run += onset[static_cast<size_t>(index)];
        }
        if (run > record) {
            record = run;
            anchor = phase + nearestInt64(static_cast<double>(j + 3) * period);
        }
    }
    return static_cast<int>(anchor);
}

std::vector<int32_t> placeBeats(const std::vector<float>& onset, double period, int anchor, double hop) {
    std::vector<int32_t> beats;
    beats.push_back(toSamples(anchor, hop));
    if (!(period > 0.0)) return beats;
    const int64_t len = static_cast<int64_t>(onset.size());
    // Each prediction is searched within a tenth of a period either side; e.g. period 100 around
    // 350 scores hops 340..360.
    const double tolerance = 0.1 * period;

    for (int dir : {-1, 1}) {
        int64_t x = anchor;
        for (;;) {
            const double predicted = static_cast<double>(x) + dir * period;
            // A pass stops once its next prediction leaves 0..len.
            if (predicted < 0 || predicted > static_cast<double>(len)) break;

            // Coarse choice: the position that best starts five beats in this direction.
            int64_t choice = nearestInt64(predicted);
            double bestScore = 0.0;
            const int64_t lo = static_cast<int64_t>(std::floor(predicted - tolerance));
            const int64_t hi = static_cast<int64_t>(std::ceil(predicted + tolerance));
            for (int64_t u = lo; u <= hi; ++u) {
                double score = 0.0;
                // Sums the onset at u and at one to four periods further in the search direction.
                for (int j = 0; j <= 4; ++j) score += onsetAt(onset, u + nearestInt64(j * dir * period));
                if (score > bestScore) {
                    bestScore = score;
                    choice = u;
                }
            }

            // Refinement: the strongest local onset maximum near the choice.
            int64_t refined = choice;
            float bestPeak = 0.0f;
            // Kept to 1..len-2 so both neighbours exist; with no strict local maximum above 0 in
            // range, the coarse choice is stored.
            const int64_t rlo = std::max<int64_t>(static_cast<int64_t>(std::floor(choice - tolerance)), 1);
            const int64_t rhi = std::min<int64_t>(static_cast<int64_t>(std::ceil(choice + tolerance)), len - 2);
            for (int64_t p = rlo; p <= rhi; ++p) {
                float v = onset[static_cast<size_t>(p)];
                if (v > onset[static_cast<size_t>(p - 1)] && v > onset[static_cast<size_t>(p + 1)] && v > bestPeak) {
                    bestPeak = v;
                    refined = p;
                }
            }
            // A period of about a hop or less can pick the position it started from
            // (or one behind it); the pass would never end, so it ends here.
            if ((choice - x) * dir <= 0) break;
            beats.push_back(toSamples(refined, hop));
            // The search goes on from the coarse choice, which keeps the grid steady.
            x = choice;
        }
    }
    // Backward beats come before forward ones, so the result is not in time order; writeBeatMap
    // sorts its own copy.
    return beats;
}

}  // namespace kalderin
