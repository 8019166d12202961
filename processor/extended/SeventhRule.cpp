#include "extended/SeventhRule.h"

#include <algorithm>
#include <cmath>

namespace kalderin::extended {

ChordState withSeventhByEnergy(const ChordState& decoded, const std::array<double, 12>& energy, double threshold) {
    return withSeventhByEnergy(decoded, energy, threshold, threshold);
}

ChordState withSeventhByEnergy(const ChordState& decoded, const std::array<double, 12>& energy, double threshold,
                               double majorSeventhThreshold) {
    const ChordQuality triad = triadOf(decoded.quality);
    if (triad == ChordQuality::None) return decoded;
    const int r = decoded.root;
    auto amplitude = [&](int interval) { return std::sqrt(std::max(energy[(r + interval) % 12], 0.0)); };
    const double triadMean = (amplitude(0) + amplitude(thirdInterval(triad)) + amplitude(7)) / 3.0;
    if (!(triadMean > 0.0)) return ChordState{triad, r};
    const double minorSeventh = amplitude(10) / triadMean;
    const double majorSeventh = amplitude(11) / triadMean;
    if (triad == ChordQuality::Minor)
        return ChordState{minorSeventh >= threshold ? ChordQuality::Minor7 : ChordQuality::Minor, r};
    const double minorPass = minorSeventh / threshold, majorPass = majorSeventh / majorSeventhThreshold;
    if (minorPass >= 1.0 && minorPass >= majorPass) return ChordState{ChordQuality::Dominant7, r};
    if (majorPass >= 1.0) return ChordState{ChordQuality::Major7, r};
    return ChordState{ChordQuality::Major, r};
}

}  // namespace kalderin::extended
