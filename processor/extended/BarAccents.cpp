/*
 * Corrects bar starts, given as beat indices into per-beat arrays, using onset strength and chord
 * changes. accentProfile averages the onsets at each position of bars of one length.
 * joinHalfBeatBars uses that profile to spot half-beat tracking and then pairs bars by where the
 * chord changes fall. accentsEveryThreeBeats uses it to tell stacked bars of three from a compound
 * bar.
 */
#include "extended/BarAccents.h"

#include <cstddef>

#include "extended/MeterRefinement.h"

namespace kalderin::extended {

// A bar counts only if the next start is exactly meter beats later and all its beats lie within
// onsets. The last start has no end and is never used. Example: starts {0,4,8,11} with meter 4
// average the bars at 0 and 4, and skip 8 to 11.
std::vector<double> accentProfile(const std::vector<int32_t>& barStarts, int meter,
                                  const std::vector<double>& onsets) {
    std::vector<double> sum(meter > 0 ? meter : 0, 0.0);
    int bars = 0;
    const auto count = static_cast<int32_t>(onsets.size());
    for (std::size_t i = 0; i + 1 < barStarts.size(); ++i) {
        if (barStarts[i + 1] - barStarts[i] != meter || barStarts[i] + meter > count) continue;
        for (int k = 0; k < meter; ++k) sum[k] += onsets[barStarts[i] + k];
        ++bars;
    }
    if (bars > 0)
        for (double& s : sum) s /= bars;
    return sum;
}

std::vector<int32_t> joinHalfBeatBars(const std::vector<int32_t>& barStarts, const std::vector<bool>& chordChanges,
                                      const std::vector<double>& onsets, double offbeatRatio, double share) {
    const int m = commonBarLength(barStarts);
    // Only an even bar length splits into whole true beats, so other lengths are returned
    // unchanged.
    if (m < 2 || m % 2 != 0) return barStarts;
    const std::vector<double> profile = accentProfile(barStarts, m, onsets);
    double even = 0.0, odd = 0.0;
    for (int k = 0; k < m; ++k) (k % 2 == 0 ? even : odd) += profile[k];
    // Written as !(even > 0.0) so a NaN is rejected too. Example with offbeatRatio 0.3: even 2.0
    // and odd 0.5 pass (0.5 ≤ 0.6), but odd 0.7 stops here.
    if (!(even > 0.0) || odd > offbeatRatio * even) return barStarts;

    // Changes at the starts of full bars, counted by the parity of the bar's index.
    const auto ticks = static_cast<int32_t>(chordChanges.size());
    // Index 0 counts bars at even positions in barStarts and index 1 at odd ones.
    int starts[2] = {0, 0}, changes[2] = {0, 0};
    for (std::size_t i = 0; i + 1 < barStarts.size(); ++i) {
        if (barStarts[i + 1] - barStarts[i] != m || barStarts[i] >= ticks) continue;
        ++starts[i % 2];
        changes[i % 2] += chordChanges[barStarts[i]];
    }
    // A tie goes to parity 0. Example with share 0.8: starts {10,10} and changes {9,1} join,
    // because 9 ≥ 8 and 1 < 2.
    const int on = changes[0] >= changes[1] ? 0 : 1, off = 1 - on;
    if (starts[on] == 0 || changes[on] < share * starts[on] || changes[off] >= (1.0 - share) * starts[off])
        return barStarts;
    // Keep every start of the parity with changes and any start that ends a bar of
    // another length (a lead-in), so the joined bars line up with the changes.
    std::vector<int32_t> joined;
    for (std::size_t i = 0; i < barStarts.size(); ++i) {
        // Index 0 is always kept. Example with m 4 and on 0: starts {0,4,8,12,16} keep 0, 8 and
        // 16, giving bars of 8.
        const bool fullBefore = i > 0 && barStarts[i] - barStarts[i - 1] == m;
        if (!fullBefore || i % 2 == static_cast<std::size_t>(on)) joined.push_back(barStarts[i]);
    }
    return joined;
}

bool accentsEveryThreeBeats(const std::vector<int32_t>& barStarts, int meter, const std::vector<double>& onsets,
                            double share) {
    // Rejecting meter ≤ 3 keeps the divisor meter / 3 - 1 at 1 or more.
    if (meter <= 3 || meter % 3 != 0) return false;
    const std::vector<double> profile = accentProfile(barStarts, meter, onsets);
    double inner = 0.0;
    for (int k = 3; k < meter; k += 3) inner += profile[k];
    // Averages the inner bar-of-three starts. Example: meter 6 uses profile[3] alone, and meter 9
    // uses (profile[3] + profile[6]) / 2.
    inner /= meter / 3 - 1;
    return profile[0] > 0.0 && inner >= share * profile[0];
}

}  // namespace kalderin::extended
