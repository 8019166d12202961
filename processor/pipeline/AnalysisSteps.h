// The steps of one analysis in the order they run, and an optional observer told as
// each begins, so a caller can see where an analysis spends its time.
#pragma once

namespace kalderin {

enum class AnalysisStep { Reading, FrontEnd, Beats, Bars, Chords, Finished };

class AnalysisObserver {
public:
    virtual ~AnalysisObserver() = default;
    virtual void stepBegins(AnalysisStep step) = 0;
};

}  // namespace kalderin
