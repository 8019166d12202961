// The tunable constants of the beat-level chord analysis, chosen by measurement on the
// rendered evaluation corpus (scripts/chord-eval).
#pragma once

namespace kalderin::extended {

struct DecoderParameters {
    double templateWeight = 20.0;   // weight of the chroma-template cosine in a chord's score
    double seventhWeight = 0.7;     // template weight of the seventh while decoding
    double bassWeight = 3.0;        // weight of log(bass share of the root + 0.1)
    double keyWeight = 1.0;         // weight of log(probability that the chord is in the key + 0.1)
    double noChordCosine = 0.5;     // the no-chord score equals a chord fitting this well
    double silentFraction = 0.05;   // beats quieter than this share of the loudest are no chord
    double keySharpness = 8.0;      // softmax factor of the key-profile correlations
    double selfTransition = 0.97;   // probability that the chord stays from one beat to the next
    double barStartSelfTransition = 0.5;  // the same into the first beat of a detected bar (0: as elsewhere)
    double seventhThreshold = 0.15; // minor seventh amplitude over mean triad amplitude (per beat, above the bass)
    double silentRun = 2.0;         // silent beats force no chord only in runs at least this long
    double majMinFromSevenths = 1.0;// majmin: decode with the sevenths too, then report the triads
    double majorSeventhThreshold = 0.06; // the same for the major seventh
    double bassDominance = 0.6;     // share of the bass energy a non-root bass note needs for an inversion
    double meterChangeShare = 0.6;  // share of added bar starts with a chord change that splits a bar
    double barPhaseFromChanges = 1.0;  // 1: move detected bars by half when chords change mid-bar more often
    double fadingBeatRatio = 0.3;   // last chord beat quieter than this share of the one before is no chord (0: off)
    double halfBeatOffbeatRatio = 0.2;  // odd-beat over even-beat onsets below which beats are half beats (0: off)
    double tripleAccentShare = 0.9;  // onset share at beats 3, 6.. that makes bars of 6 or 9 bars of three (0: off)
    double barsWithChordsOnly = 1.0;  // 1: no downbeats in a silent lead-in or tail
    double compoundRatio = 2.0;     // triple-subdivision ratio from which beats count as compound (0: always)
    double seventhBeatShare = 0.4;  // share of a chord's sounding beats on which its seventh must pass
    double twelfthShare = 0.8;      // seventh test: share of the amplitude a twelfth below taken from each note
};

}  // namespace kalderin::extended
