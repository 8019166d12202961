/*
 * Builds chord and key labels as text from pitch-class numbers and chord qualities. chordLabel
 * joins a transposed root name, a quality name and, when the bass differs from the root, a degree
 * suffix. Pitch arithmetic goes through wrap, so values pushed negative or past 11 by
 * transposition still name a pitch class.
 */
#include "extended/HarteLabel.h"

namespace kalderin::extended {

namespace {

// Folds any integer into 0..11, negatives included (-1 gives 11), since C++ % keeps the sign of
// the dividend.
int wrap(int pc) { return ((pc % 12) + 12) % 12; }

// The bass note as an interval above the root, in degree notation.
std::string bassDegree(const ChordState& chord, int bass) {
    // The interval is measured before transposition, which moves root and bass alike. Any interval
    // other than these five gives an empty string, and chordLabel then drops the slash.
    switch (wrap(bass - chord.root)) {
        case 3: return "b3";
        case 4: return "3";
        case 7: return "5";
        case 10: return "b7";
        case 11: return "7";
        default: return "";
    }
}

}  // namespace

std::string pitchClassName(int pitchClass) {
    static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return kNames[wrap(pitchClass)];
}

std::string qualityName(ChordQuality quality) {
    switch (quality) {
        case ChordQuality::Major: return "maj";
        case ChordQuality::Minor: return "min";
        case ChordQuality::Dominant7: return "7";
        case ChordQuality::Major7: return "maj7";
        case ChordQuality::Minor7: return "min7";
        default: return "";
    }
}

std::string chordLabel(const ChordState& chord, int bass, int transpose) {
    if (chord.quality == ChordQuality::None) return "N";
    std::string label = pitchClassName(chord.root + transpose) + ":" + qualityName(chord.quality);
    // A bass equal to the root, or -1, adds no suffix.
    if (bass >= 0 && wrap(bass) != wrap(chord.root)) {
        std::string degree = bassDegree(chord, bass);
        if (!degree.empty()) label += "/" + degree;
    }
    return label;
}

std::string keyLabel(int key, int transpose) {
    // Example: key 21 with transpose -2 gives tonic 9 - 2 = 7, "G:min".
    return pitchClassName(key % 12 + transpose) + (key < 12 ? ":maj" : ":min");
}

}  // namespace kalderin::extended
