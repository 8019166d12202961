// The tunable constants of the beat-level chord analysis, chosen by measurement on the
// rendered evaluation corpus (scripts/chord-eval).
#pragma once

namespace kalderin::extended {

struct DecoderParameters {
    double templateWeight = 30.0;   // weight of the chroma-template cosine in a chord's score
    double seventhWeight = 0.5;     // template weight of the seventh while decoding
    double noChordCosine = 0.5;     // the no-chord score equals a chord fitting this well
    double silentFraction = 0.05;   // beats quieter than this share of the loudest are no chord
    double keySharpness = 8.0;      // softmax factor of the key-profile correlations
    double selfTransition = 0.8;    // probability that the chord stays from one beat to the next
    double seventhThreshold = 0.28; // seventh energy over mean triad energy that adds the seventh
    double bassDominance = 0.5;     // share of the bass energy a non-root bass note needs for an inversion
    double meterChangeShare = 0.6;  // share of added bar starts with a chord change that splits a bar
};

}  // namespace kalderin::extended
