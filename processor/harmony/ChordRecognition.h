// Chord recognition: one major or minor triad, or no chord, per bar, written to
// every beat of the bar in the result track's chord list.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/NoteTrack.h"
#include "api/TPtr.h"

namespace kalderin {

class HarmonyAnalyser;
class PitchClassProfile;
class SampleStream;

inline constexpr int kChordRecognitionKind = 7;

// The chord of a bar: the largest of none and codes 0..23, scanned in that
// order, a later value winning only when strictly larger. -1 when none wins.
int decideChord(const ChordScores& scores);

struct BarChord {
    int32_t frame = 0;  // bar index, which is the beat-map entry index
    ChordScores scores;
};

// Scores every bar of an analysed grid and keeps the bars that get a chord.
// A bar without harmonic level scores only "none".
std::vector<BarChord> chooseBarChords(const HarmonyAnalyser& analyser);

// Writes each bar's decision and scores to all ticks of its beat-map entry,
// growing the chord and score lists as needed (new items hold -1 / reset scores).
void writeChords(NoteTrack& track, const std::vector<BarChord>& bars);

// The pipeline stage. `output` is the result track, its beat map one entry per
// bar. `profileHolder` receives the harmonic profile.
bool recogniseChords(TPtr<NoteTrack>& resultHolder, TPtr<NoteTrack>& bassHolder, SampleStream& source, int32_t start,
                     int32_t end, int kind, NoteTrack& output, TPtr<PitchClassProfile>& profileHolder);

}  // namespace kalderin
