// Chord and key templates of the harmony analyser: weighted chord-tone rows,
// their spread, the major and harmonic-minor scale rows, and the chords of each key.
#pragma once

#include <array>
#include <vector>

namespace kalderin {

using ProfileRow = std::array<double, 12>;

// Rows 0..11 minor chords, 12..23 major chords (row = chord code), 24..47 the
// root of chord c at row 24 + c. Every row has unit Euclidean length.
using ChordTemplateTable = std::array<ProfileRow, 48>;

struct ChordToneWeights {
    double root = 1.2;
    double third = 0.8;
    double fifth = 1.0;
    double minorSeventh = 0.4;
    double majorSeventh = 0.2;
};

ChordTemplateTable buildChordTemplates(const ChordToneWeights& weights = {});

// Smallest squared Euclidean distance between any two of the 24 chord rows.
double templateSpread(const ChordTemplateTable& templates);

// Rows 0..11 the major scale of tonic bin k; rows 12..23 the harmonic minor scale
// relative to major key k. Unit length.
using KeyTemplateTable = std::array<ProfileRow, 24>;
KeyTemplateTable buildKeyTemplates();

// The chord codes that belong to each of the 24 keys.
using KeyChordSets = std::array<std::vector<int>, 24>;
KeyChordSets keyChordSet();

}  // namespace kalderin
