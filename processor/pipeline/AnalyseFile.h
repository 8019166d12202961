// Opening an audio file and running the whole analysis on it.
#pragma once

#include <string>

#include "analysis/NoteTrack.h"
#include "api/TPtr.h"
#include "pipeline/AnalysisSteps.h"

namespace kalderin {

struct AnalysisOutcome {
    // Open result of the audio source: 0 opened, 1-2 cannot open or bad, 3 unsupported.
    int openResult = 0;
    // The result track (beat map and chords) when the file opened and was analysed.
    TPtr<NoteTrack> result;
};

// Opens the file named by the analysis key and analyses it. Analysis failures
// (no beats, bars or chords; cancellation) are raised as std::runtime_error.
// An observer, when given, is told as each step begins and when the analysis ends.
AnalysisOutcome analyseFile(const std::string& key, AnalysisObserver* observer = nullptr);

}  // namespace kalderin
