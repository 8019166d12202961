// The steps of one analysis in the order they run, and an optional observer told as
// each begins, so a caller can see where an analysis spends its time. The observer may
// also look at the bar stage's intermediate results, which a further analysis reuses.
#pragma once

namespace kalderin {

struct BarStageIntermediates;

enum class AnalysisStep { Reading, FrontEnd, Beats, Bars, Chords, Finished };

class NoteTrack;

class AnalysisObserver {
public:
    virtual ~AnalysisObserver() = default;
    virtual void stepBegins(AnalysisStep step) = 0;
    // Intermediate results, for callers that show more than the chords: the front end's
    // bass notes, and the beat tracker's beats as the track's beat map (one entry each).
    virtual void bassNotesFound(const NoteTrack& /*bassNotes*/) {}
    virtual void beatsFound(const NoteTrack& /*beats*/) {}
    // Told once bars are found, before chord recognition; the data is valid only during the call.
    virtual void barStageDone(const BarStageIntermediates& /*intermediates*/) {}
};

}  // namespace kalderin
