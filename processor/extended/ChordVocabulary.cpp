/*
 * Builds the chord states and their templates. chordStates lists no chord first, then each quality
 * over roots 0 to 11, so state 1 + 12·q + r is quality index q at root r. chordTemplate marks
 * root, third, fifth and any seventh through the interval helpers, then scales the result to unit
 * length.
 */
#include "extended/ChordVocabulary.h"

#include <cmath>

namespace kalderin::extended {

std::vector<ChordState> chordStates(Vocabulary vocabulary) {
    std::vector<ChordState> states{ChordState{}};
    std::vector<ChordQuality> qualities{ChordQuality::Major, ChordQuality::Minor};
    if (vocabulary == Vocabulary::Sevenths)
        qualities.insert(qualities.end(), {ChordQuality::Dominant7, ChordQuality::Major7, ChordQuality::Minor7});
    for (ChordQuality q : qualities)
        for (int r = 0; r < 12; ++r) states.push_back(ChordState{q, r});
    return states;
}

ChordQuality triadOf(ChordQuality quality) {
    switch (quality) {
        case ChordQuality::Major:
        case ChordQuality::Dominant7:
        case ChordQuality::Major7: return ChordQuality::Major;
        case ChordQuality::Minor:
        case ChordQuality::Minor7: return ChordQuality::Minor;
        default: return ChordQuality::None;
    }
}

int thirdInterval(ChordQuality quality) { return triadOf(quality) == ChordQuality::Minor ? 3 : 4; }

int seventhInterval(ChordQuality quality) {
    switch (quality) {
        case ChordQuality::Dominant7:
        case ChordQuality::Minor7: return 10;
        case ChordQuality::Major7: return 11;
        default: return -1;
    }
}

std::array<double, 12> chordTemplate(const ChordState& chord, double seventhWeight) {
    std::array<double, 12> t{};
    // No chord returns all zeros before the norm, so there is no division by zero; every other
    // template has at least three nonzero tones.
    if (chord.quality == ChordQuality::None) return t;
    t[chord.root] = 1.0;
    t[(chord.root + thirdInterval(chord.quality)) % 12] = 1.0;
    t[(chord.root + 7) % 12] = 1.0;
    // Worked: C7 with seventhWeight 0.7 sets pitch classes 0, 4 and 7 to 1 and 10 to 0.7; the norm
    // is sqrt(3.49) ≈ 1.868, leaving ≈0.535 and ≈0.375.
    if (int s = seventhInterval(chord.quality); s >= 0) t[(chord.root + s) % 12] = seventhWeight;
    double norm = 0.0;
    for (double v : t) norm += v * v;
    norm = std::sqrt(norm);
    for (double& v : t) v /= norm;
    return t;
}

}  // namespace kalderin::extended
