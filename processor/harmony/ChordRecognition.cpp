/*
 * Decides one chord per bar from an analysed harmony and spreads each decision over the ticks of
 * its bar. chooseBarChords reads every frame of the analyser and turns its final scores, or a
 * plain "none" when the frame has no level, into ChordScores. It keeps only the bars for which
 * decideChord finds a chord. writeChords then walks those bars, summing beat-map entry counts to
 * find each bar's first tick, and writes the code and scores to every tick of the bar.
 */
#include "harmony/ChordRecognition.h"

#include "harmony/HarmonyAnalyser.h"

namespace kalderin {

int decideChord(const ChordScores& scores) {
    // The score of "none" is the bar to beat, and the comparison is strict, so a tie with none
    // stays -1 and the lowest code wins among equal chords; for example none 0.5, codes 3 and 9
    // both 0.7 gives 3.
    int code = -1;
    double best = scores.none;
    for (int c = 0; c < 24; ++c) {
        if (scores.chord[static_cast<size_t>(c)] > best) {
            best = scores.chord[static_cast<size_t>(c)];
            code = c;
        }
    }
    return code;
}

std::vector<BarChord> chooseBarChords(const HarmonyAnalyser& analyser) {
    std::vector<BarChord> bars;
    for (int i = 0; i < analyser.frameCount(); ++i) {
        ChordScores scores;
        // A frame with zero level never reads its final scores.
        if (analyser.level(i) != 0.0) {
            const ChordRow& row = analyser.finalScores(i);
            for (size_t c = 0; c < 24; ++c) scores.chord[c] = row[c];
        } else {
            scores.none = 1.0;
        }
        // Bars that decide -1 are dropped here, so writeChords leaves their ticks as they were.
        if (decideChord(scores) != -1) bars.push_back({i, scores});
    }
    return bars;
}

void writeChords(NoteTrack& track, const std::vector<BarChord>& bars) {
    // Ticks before each bar, summed entry by entry; entries past the map repeat the last one.
    int64_t ticksBefore = 0;
    int32_t entriesCounted = 0;
    for (const BarChord& bar : bars) {
        // A bar earlier than the running sum restarts the sum from entry 0, so bars given out of
        // order still land on the right ticks.
        if (bar.frame < entriesCounted) {
            ticksBefore = 0;
            entriesCounted = 0;
        }
        // For example, entries of 4, 3 and 4 ticks put bar 2 at first tick 7.
        for (; entriesCounted < bar.frame; ++entriesCounted)
            ticksBefore += track.beatMap()[static_cast<size_t>(track.entryIndex(entriesCounted))].count;

        const int code = decideChord(bar.scores);
        const int64_t first = ticksBefore;
        const int64_t count = track.beatMap()[static_cast<size_t>(track.entryIndex(bar.frame))].count;
        const size_t end = static_cast<size_t>(first + count);
        // Both lists grow to exactly `end` items, keeping what they already hold.
        if (track.chords.size() <= end) track.chords.resize(end, -1);
        if (track.chordScores.size() <= end) track.chordScores.resize(end, ChordScores{});
        for (size_t t = static_cast<size_t>(first); t < end; ++t) {
            track.chords[t] = code;
            track.chordScores[t] = bar.scores;
        }
    }
}

}  // namespace kalderin
