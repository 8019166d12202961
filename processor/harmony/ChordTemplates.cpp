/*
 * Builds the fixed tables that the harmony analyser matches profiles against. The chord table
 * holds 48 rows: weighted chord tones for the 24 triads, then one root-only row per chord.
 * templateSpread measures the smallest gap between the 24 triad rows. The key tables give a scale
 * row for each of the 24 keys and the chord codes that belong to it. The builders are independent
 * of one another, and the chord and key rows are scaled to unit length before they are returned.
 */
#include "harmony/ChordTemplates.h"

#include <cmath>
#include <limits>
#include <string>

#include "maths/VectorMaths.h"
#include "result/ChordNames.h"

namespace kalderin {

ChordTemplateTable buildChordTemplates(const ChordToneWeights& w) {
    ChordTemplateTable t{};
    for (int b = 0; b < 12; ++b) {
        for (int type = 0; type < 2; ++type) {
            // Type 0 puts the third 3 semitones up (row b, minor) and type 1 puts it 4 up (row 12
            // + b, major); for example b = 0, type 1 gives bins 0, 4, 7, 10 and 11 the weights
            // 1.2, 0.8, 1.0, 0.4 and 0.2.
            ProfileRow& row = t[static_cast<size_t>(type * 12 + b)];
            int third = type == 0 ? 3 : 4;
            row[static_cast<size_t>(b)] += w.root;
            row[static_cast<size_t>((b + third) % 12)] += w.third;
            row[static_cast<size_t>((b + 7) % 12)] += w.fifth;
            // Both sevenths go into every triad row, whatever its type.
            row[static_cast<size_t>((b + 10) % 12)] += w.minorSeventh;
            row[static_cast<size_t>((b + 11) % 12)] += w.majorSeventh;
            // The root-only row of chord code type*12+b already has unit length.
            t[static_cast<size_t>(24 + type * 12 + b)][static_cast<size_t>(b)] = 1.0;
        }
    }
    for (ProfileRow& row : t) scaleToUnitLength(row);
    return t;
}

double templateSpread(const ChordTemplateTable& templates) {
    // Only the 276 pairs of triad rows are compared; the root-only rows play no part.
    double smallest = std::numeric_limits<double>::max();
    for (size_t i = 0; i < 24; ++i)
        for (size_t j = i + 1; j < 24; ++j) {
            double d = squaredDistance(templates[i], templates[j]);
            if (d < smallest) smallest = d;
        }
    return smallest;
}

KeyTemplateTable buildKeyTemplates() {
    static constexpr int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
    // Counted from tonic k of the major key, the minor tonic sits on 9 and its raised seventh on
    // 8.
    static constexpr int kHarmonicMinor[7] = {0, 2, 4, 5, 8, 9, 11};  // counted from the relative major
    KeyTemplateTable t{};
    for (int k = 0; k < 12; ++k) {
        for (int step = 0; step < 7; ++step) {
            // Each row gets seven ones, so after scaling every scale tone holds 1/sqrt(7).
            t[static_cast<size_t>(k)][static_cast<size_t>((k + kMajor[step]) % 12)] = 1.0;
            t[static_cast<size_t>(12 + k)][static_cast<size_t>((k + kHarmonicMinor[step]) % 12)] = 1.0;
        }
    }
    for (ProfileRow& row : t) scaleToUnitLength(row);
    return t;
}

KeyChordSets keyChordSet() {
    // Written in C major and A minor; shifting down two semitones puts the
    // tonic of the major key on bin 0 (A#), where key 0 lives.
    static const char* const kMajorKey[] = {"C", "d", "e", "F", "G", "a"};
    // Four chords for the minor key, with E major as the dominant of A minor.
    static const char* const kMinorKey[] = {"d", "E", "F", "a"};
    std::vector<int> major, minor;
    for (const char* name : kMajorKey) major.push_back(transposeChord(chordCodeOf(name), -38));
    for (const char* name : kMinorKey) minor.push_back(transposeChord(chordCodeOf(name), -38));

    KeyChordSets sets;
    // Every major key gets the six major-key chords moved up by k, and every minor key 12 + k gets
    // the four minor-key chords.
    for (int k = 0; k < 12; ++k) {
        for (int code : major) sets[static_cast<size_t>(k)].push_back(transposeChord(code, k));
        for (int code : minor) sets[static_cast<size_t>(12 + k)].push_back(transposeChord(code, k));
    }
    return sets;
}

}  // namespace kalderin
