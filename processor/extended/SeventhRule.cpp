/*
 * Decides whether a decoded chord keeps, gains or loses a seventh from the seventh-to-triad
 * amplitude ratio on each of its beats. ratioReachedByShare reduces the per-beat ratios to the
 * value that the required share of beats reaches. withSeventhOnBeats compares that value with the
 * SeventhTest thresholds.
 */
#include "extended/SeventhRule.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace kalderin::extended {

double ratioReachedByShare(std::vector<double> ratios, double share) {
    if (ratios.empty()) return 0.0;
    std::sort(ratios.begin(), ratios.end(), std::greater<>());
    // The k-th largest is reached by k of the n ratios; k = ceil(share * n), at least 1.
    const double needed = std::ceil(std::clamp(share, 0.0, 1.0) * static_cast<double>(ratios.size()) - 1e-9);
    const size_t k = needed < 1.0 ? 1 : static_cast<size_t>(needed);
    return ratios[std::min(k, ratios.size()) - 1];
}

ChordState withSeventhOnBeats(const ChordState& decoded, const std::vector<std::array<double, 12>>& beatEnergies,
                              const SeventhTest& test) {
    const ChordQuality triad = triadOf(decoded.quality);
    // A chord with no triad, that is no chord, comes back unchanged.
    if (triad == ChordQuality::None) return decoded;
    const int r = decoded.root;
    std::vector<double> minorRatios, majorRatios;
    for (const std::array<double, 12>& energy : beatEnergies) {
        auto amplitude = [&](int interval) { return std::sqrt(std::max(energy[(r + interval) % 12], 0.0)); };
        const double triadMean = (amplitude(0) + amplitude(thirdInterval(triad)) + amplitude(7)) / 3.0;
        // Beats whose triad tones are silent (or NaN) give no ratio and do not count toward the
        // share.
        if (!(triadMean > 0.0)) continue;
        minorRatios.push_back(amplitude(10) / triadMean);
        majorRatios.push_back(amplitude(11) / triadMean);
    }
    // With no sounding beat, the chord is reduced to its bare triad, even if it was decoded with a
    // seventh.
    if (minorRatios.empty()) return ChordState{triad, r};
    const double minorSeventh = ratioReachedByShare(minorRatios, test.beatShare);
    const double majorSeventh = ratioReachedByShare(majorRatios, test.beatShare);
    const bool minorPasses = minorSeventh >= test.minorThreshold;
    const bool majorPasses = majorSeventh >= test.majorThreshold;
    if (triad == ChordQuality::Minor) return ChordState{minorPasses ? ChordQuality::Minor7 : ChordQuality::Minor, r};
    // When both sevenths pass, a major triad takes the dominant seventh if the minor ratio is at
    // least the major one.
    if (minorPasses && (!majorPasses || minorSeventh >= majorSeventh)) return ChordState{ChordQuality::Dominant7, r};
    if (majorPasses) return ChordState{ChordQuality::Major7, r};
    return ChordState{ChordQuality::Major, r};
}

}  // namespace kalderin::extended
