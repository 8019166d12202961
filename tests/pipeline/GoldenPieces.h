// The pieces whose chord texts are kept as golden texts: the pieces the other tests,
// the demo and the benchmark use, and generated ones over tempi, meters, rates,
// channel counts and file kinds, one of them ten minutes long.
#pragma once

#include <string>
#include <vector>

namespace goldentexts {

enum class Container { Wav16, Wav8, Mp3, Aiff };

struct GoldenPiece {
    std::string name;  // file name (with its extension) and golden text name
    double bpm;
    int beatsPerBar;
    int rate;
    int channels;
    int bars;         // chords cycle through the piece's chord list
    int chordShift;   // rotates the default chord list, so pieces differ
    bool bassEveryBeat;
    bool wideStereo;  // the right channel differs from the left
    Container container;
    std::string encoderOptions;  // lame options for MP3 pieces
    std::vector<std::string> chords;  // empty: the default list rotated by chordShift
};

const std::vector<GoldenPiece>& goldenPieces();

// Writes the piece as an audio file at `path`; false with `why` set when that fails
// (no lame or sox, write error).
bool writeGoldenPiece(const GoldenPiece& piece, const std::string& path, const std::string& scratchDir,
                      std::string& why);

}  // namespace goldentexts
