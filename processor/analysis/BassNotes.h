// The front end's post-processing: bass notes from its spectral peaks.
#pragma once

#include "analysis/PeakFrames.h"
#include "analysis/PitchCurves.h"

namespace kalderin {

class NoteTrack;

// Links the peaks into curves and takes them through the tuning, the semitone cuts and
// the filters with the front end's fixed parameters, then writes the notes.
void buildBassNotes(const PeakFrames& peaks, PitchCurveSet& curves, NoteTrack& track);

}  // namespace kalderin
