/*
 * Adjusts the bar grid found by bar detection, using where chord changes fall. commonBarLength
 * finds the typical bar length M that the other steps work from. barStartsOnChanges shifts the
 * grid by half a bar, and refineBars splits bars of M by a smaller divisor. barStartsWithin and
 * withBarsBefore trim the grid to the span of the music or extend it back to tick 0.
 */
#include "extended/MeterRefinement.h"

#include <algorithm>
#include <cstddef>
#include <map>

namespace kalderin::extended {

int commonBarLength(const std::vector<int32_t>& barStarts) {
    std::map<int, int> counts;
    // std::map visits lengths in ascending order, and the strict > below keeps the first, so ties
    // go to the smallest length. Fewer than two starts leave counts empty and the result 0.
    for (std::size_t i = 1; i < barStarts.size(); ++i) ++counts[barStarts[i] - barStarts[i - 1]];
    int best = 0, bestCount = 0;
    for (auto [length, count] : counts)
        if (count > bestCount) best = length, bestCount = count;
    return best;
}

std::vector<int32_t> barStartsOnChanges(const std::vector<int32_t>& barStarts, const std::vector<bool>& chordChanges) {
    const int m = commonBarLength(barStarts);
    if (m < 2 || m % 2 != 0) return barStarts;
    const int32_t ticks = static_cast<int32_t>(chordChanges.size());
    int atStarts = 0, atMiddles = 0;
    for (std::size_t i = 0; i + 1 < barStarts.size(); ++i) {
        // Only full bars of M whose middle lies inside chordChanges are counted, which also keeps
        // both indexes in range.
        if (barStarts[i + 1] - barStarts[i] != m || barStarts[i] + m / 2 >= ticks) continue;
        atStarts += chordChanges[barStarts[i]];
        atMiddles += chordChanges[barStarts[i] + m / 2];
    }
    if (atMiddles <= atStarts) return barStarts;
    // Example: starts 0, 4, 8 with M 4 and 12 ticks give 0, 2, 6, 10. The kept 0 opens a two-beat
    // lead-in.
    std::vector<int32_t> moved{barStarts.front()};
    for (std::size_t i = 0; i < barStarts.size(); ++i) {
        const bool full = i + 1 < barStarts.size() ? barStarts[i + 1] - barStarts[i] == m : true;
        if (full && barStarts[i] + m / 2 < ticks) moved.push_back(barStarts[i] + m / 2);
    }
    return moved;
}

std::vector<int32_t> splitBars(const std::vector<int32_t>& barStarts, int meter, int d) {
    std::vector<int32_t> split;
    for (std::size_t i = 0; i < barStarts.size(); ++i) {
        split.push_back(barStarts[i]);
        // The last start counts as a full bar, since nothing after it gives its length.
        const bool full = i + 1 < barStarts.size() ? barStarts[i + 1] - barStarts[i] == meter : true;
        if (full)
            for (int32_t t = barStarts[i] + d; t < barStarts[i] + meter; t += d) split.push_back(t);
    }
    return split;
}

std::vector<int32_t> barStartsWithin(const std::vector<int32_t>& barStarts, int meter, int32_t first, int32_t end) {
    std::vector<int32_t> inside;
    // Half a bar, rounded up and at least one beat: meter 3 needs 2 beats before `end`.
    const int half = std::max(1, (meter + 1) / 2);
    for (int32_t s : barStarts)
        if (s >= first && s + half <= end) inside.push_back(s);
    return inside;
}

std::vector<int32_t> withBarsBefore(const std::vector<int32_t>& barStarts, int meter) {
    if (barStarts.empty() || meter < 1) return barStarts;
    std::vector<int32_t> out;
    // Begins at the first start modulo meter, so the added starts lie on the same grid. Example:
    // first start 10 with meter 4 adds 2 and 6.
    for (int32_t s = barStarts.front() % meter; s < barStarts.front(); s += meter) out.push_back(s);
    out.insert(out.end(), barStarts.begin(), barStarts.end());
    return out;
}

RefinedBars refineBars(const std::vector<int32_t>& barStarts, const std::vector<bool>& chordChanges, double share,
                       bool compoundBeats) {
    RefinedBars out;
    out.starts = barStarts;
    const int m = commonBarLength(barStarts);
    out.meter = out.detectedMeter = m;
    if (m < 2) return out;
    const int ticks = static_cast<int>(chordChanges.size());
    auto changeAt = [&](int32_t t) { return t >= 0 && t < ticks && chordChanges[t]; };

    for (int d = 2; d < m; ++d) {
        // Divisors are tried from the smallest, so the finest split that passes wins. 2 is tried
        // only for compound beats.
        if (m % d != 0 || (d == 2 && !compoundBeats)) continue;
        int added = 0, withChange = 0;
        for (std::size_t i = 0; i + 1 < barStarts.size(); ++i) {
            if (barStarts[i + 1] - barStarts[i] != m || barStarts[i] >= ticks) continue;
            for (int32_t t = barStarts[i] + d; t < barStarts[i + 1]; t += d) {
                if (t >= ticks) continue;
                ++added;
                withChange += changeAt(t);
            }
        }
        // Example: with share 0.6 and 10 added starts, at least 6 must fall on chord changes.
        if (added > 0 && withChange >= share * added) {
            out.starts = splitBars(barStarts, m, d);
            out.meter = d;
            return out;
        }
    }
    return out;
}

}  // namespace kalderin::extended
