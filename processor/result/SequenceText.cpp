/*
 * Turns a track's per-frame chord codes into text, with one {seconds, name} pair at each change
 * and times formatted independently of the locale.
 */
#include "result/SequenceText.h"

#include <charconv>
#include <cstdio>

#include "analysis/NoteTrack.h"
#include "result/ChordNames.h"

namespace kalderin {

std::string formatSeconds(double seconds) {
    // to_chars with general format and precision 6 is "%g" without any locale.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

std::string sequenceText(const NoteTrack& track) {
    std::string text;
    // Starting at -1 means the first frame always produces an entry unless its own code is -1;
    // frames [5, 5, 7] give entries at frames 0 and 2.
    int previous = -1;
    for (size_t i = 0; i < track.chords.size(); ++i) {
        int code = track.chords[i];
        if (code == previous) continue;
        double t = track.frameToSample(static_cast<double>(static_cast<uint32_t>(i))) * (1.0 / 22050.0);
        text += '{';
        text += formatSeconds(t);
        text += ", ";
        text += chordName(code);
        text += '}';
        previous = code;
    }
    return text;
}

void writeSequenceText(const NoteTrack& track, const std::string& fileName) {
    std::FILE* f = std::fopen(fileName.c_str(), "w");
    if (!f) return;
    std::string text = sequenceText(track);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

}  // namespace kalderin
