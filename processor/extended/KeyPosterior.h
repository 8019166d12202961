// How likely each of the 24 keys is over the whole piece, from the loudness-weighted
// chroma, and which chords belong to a key.
#pragma once

#include <array>
#include <vector>

#include "extended/BeatFeatures.h"
#include "extended/ChordVocabulary.h"

namespace kalderin::extended {

// Keys 0..11 are major on tonic pitch class k, 12..23 minor on tonic k - 12.
struct KeyPosterior {
    std::array<double, 24> probability{};
    int best = 0;  // most probable key, the lowest on ties
};

// Softmax of `sharpness` times the correlation of the summed level-weighted chroma
// with the major and minor key profiles. Silence gives equal probabilities.
KeyPosterior estimateKey(const std::vector<BeatFeatures>& beats, double sharpness);

// Whether the chord is built on the key's scale (natural and harmonic minor for minor keys).
bool isDiatonic(const ChordState& chord, int key);

}  // namespace kalderin::extended
