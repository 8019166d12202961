/*
 * Turns one analysis into the lists the Vamp outputs report: a chord label per bar, bar starts
 * with their beat counts, beat times and bass notes with MIDI pitches. Chords are indexed by tick
 * and the bar map gives each bar's count, so a running tick over the map finds each bar's chord.
 * Bar and beat times come from converting map entry indices to samples, and the length bound drops
 * those past the audio's end.
 */
#include "vamp/AnalysisFeatures.h"

#include <algorithm>

#include "analysis/NoteTrack.h"
#include "result/ChordNames.h"

namespace kalderin_vamp {

namespace {
// Pitch index 0 is A#0, MIDI note 22.
constexpr int kMidiOfPitchIndexZero = 22;
}  // namespace

std::vector<TimedLabel> chordsPerBar(const kalderin::NoteTrack& result) {
    std::vector<TimedLabel> out;
    int64_t tick = 0;
    for (const kalderin::BeatMapEntry& bar : result.beatMap()) {
        // Bars past the end of the chord list get no label; bars of 4, 4 and 3 read chords[0],
        // chords[4] and chords[8].
        if (tick >= static_cast<int64_t>(result.chords.size())) break;
        const int code = result.chords[static_cast<size_t>(tick)];
        // A negative code means no chord; it is labelled N, and so is a name that comes back
        // empty.
        const std::string name = code < 0 ? std::string() : kalderin::chordName(code);
        out.push_back({result.frameToSample(static_cast<double>(tick)), name.empty() ? "N" : name});
        tick += bar.count;
    }
    return out;
}

std::vector<Bar> barsOf(const kalderin::NoteTrack& result, int64_t length) {
    std::vector<Bar> out;
    for (size_t e = 0; e < result.beatMap().size(); ++e) {
        const auto start = static_cast<int64_t>(result.entryToSample(static_cast<double>(e)));
        if (start >= length) break;
        out.push_back({start, result.beatMap()[e].count});
    }
    return out;
}

std::vector<int64_t> beatsOf(const kalderin::NoteTrack& beats, int64_t length) {
    std::vector<int64_t> out;
    // Starting at 1 skips the first entry's start; index e is where entry e-1 ends, which is a
    // beat.
    for (size_t e = 1; e <= beats.beatMap().size(); ++e) {
        const auto at = static_cast<int64_t>(beats.entryToSample(static_cast<double>(e)));
        if (at >= length) break;
        out.push_back(at);
    }
    return out;
}

std::vector<BassNote> bassNotesOf(const kalderin::NoteTrack& bassNotes) {
    std::vector<BassNote> out;
    for (const auto& note : bassNotes.notes())
        out.push_back({note->start, std::max<int64_t>(note->end - note->start, 0), note->pitch + kMidiOfPitchIndexZero});
    // The stable sort keeps notes with equal starts in their track order.
    std::stable_sort(out.begin(), out.end(), [](const BassNote& a, const BassNote& b) { return a.sample < b.sample; });
    return out;
}

}  // namespace kalderin_vamp
