// The extended analysis of one file: chords per beat with confidence, key, meter as
// detected and as refined, beats and downbeats. Times are in seconds.
#pragma once

#include <string>
#include <vector>

#include "extended/ChordVocabulary.h"

namespace kalderin::extended {

struct ExtendedChord {
    double start = 0.0;
    double end = 0.0;
    std::string label;  // e.g. "C:maj", "A:min7", "G:7/3", "N"
    ChordState chord;   // root already transposed
    int bass = -1;      // pitch class of the bass, transposed; -1 for no chord
    double confidence = 0.0;
    int bar = 0;   // 1-based bar of the refined meter holding the start; 0 before the first downbeat
    int beat = 0;  // 1-based beat in that bar (in the lead-in: counted from the start)
};

struct ExtendedResult {
    std::string key;      // e.g. "G:maj", transposed
    int keyCode = 0;      // 0..11 major, 12..23 minor, before transposition
    int meter = 0;        // beats per bar after refinement
    int meterDetected = 0;  // beats per bar as bar detection found them
    std::vector<double> beats;
    std::vector<double> downbeats;  // starts of the refined bars
    std::vector<ExtendedChord> chords;
    double duration = 0.0;
    // The beat grid for writers that need it (MIDI): tick boundaries in seconds
    // (tickTimes[t] starts tick t; one more than there are ticks) and refined bar start ticks.
    std::vector<double> tickTimes;
    std::vector<int> barStartTicks;
    std::vector<int> chordStartTicks;  // first tick of each chord
};

}  // namespace kalderin::extended
