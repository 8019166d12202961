// The steps of one analysis in the order they run, and an optional observer told as
// each begins, so a caller can see where an analysis spends its time.
#pragma once

namespace kalderin {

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
};

}  // namespace kalderin
