// A short piece synthesised from a chord list: struck triads on every beat, a bass
// line on the bar's first and third beats, and a pulse, at a steady tempo.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tool {

struct PieceSpec {
    double bpm = 120.0;
    int beatsPerBar = 4;
    // One chord per bar, named as the engine names them ("C", "a", "F#").
    std::vector<std::string> chords = {"C", "G", "a", "F", "C", "G", "F", "C", "a", "F", "C", "G", "e", "a", "d", "G"};
    int rate = 44100;
    int channels = 2;
    double leadInSeconds = 0.5;  // silence before the first bar
    double tailSeconds = 1.0;    // after the last bar
    bool bassEveryBeat = false;  // bass on every beat instead of the first and middle beat
    // When set, the beat lasts exactly this many samples (overrides bpm).
    int samplesPerBeat = 0;
};

struct Piece {
    std::vector<int16_t> samples;  // interleaved
    int rate = 0;
    int channels = 0;
    // Start time in seconds of each bar.
    std::vector<double> barStarts;
};

Piece synthesisePiece(const PieceSpec& spec);

// Writes a canonical 16-bit PCM WAVE file; false on failure.
bool writeWavFile(const std::string& path, const std::vector<int16_t>& interleaved, int rate, int channels);

}  // namespace tool
