#include "extended/SeventhRule.h"

namespace kalderin::extended {

ChordState withSeventhByEnergy(const ChordState& decoded, const std::array<double, 12>& energy, double threshold) {
    const ChordQuality triad = triadOf(decoded.quality);
    if (triad == ChordQuality::None) return decoded;
    const int r = decoded.root;
    const double triadMean = (energy[r] + energy[(r + thirdInterval(triad)) % 12] + energy[(r + 7) % 12]) / 3.0;
    if (!(triadMean > 0.0)) return ChordState{triad, r};
    const double minorSeventh = energy[(r + 10) % 12] / triadMean;
    const double majorSeventh = energy[(r + 11) % 12] / triadMean;
    if (triad == ChordQuality::Minor)
        return ChordState{minorSeventh >= threshold ? ChordQuality::Minor7 : ChordQuality::Minor, r};
    if (minorSeventh >= threshold && minorSeventh >= majorSeventh) return ChordState{ChordQuality::Dominant7, r};
    if (majorSeventh >= threshold) return ChordState{ChordQuality::Major7, r};
    return ChordState{ChordQuality::Major, r};
}

}  // namespace kalderin::extended
