// Analysing a file with the default pipeline while keeping what the extended analysis
// needs, then running the extended analysis on it.
#pragma once

#include <optional>
#include <string>

#include "extended/ExtendedAnalysis.h"
#include "pipeline/AnalysisSteps.h"

namespace kalderin::extended {

// Observer that keeps a copy of the bar stage's intermediates (and passes step news on).
class IntermediatesKeeper : public AnalysisObserver {
public:
    explicit IntermediatesKeeper(AnalysisObserver* next = nullptr) : next_(next) {}
    void stepBegins(AnalysisStep step) override {
        if (next_) next_->stepBegins(step);
    }
    void bassNotesFound(const NoteTrack& bassNotes) override {
        if (next_) next_->bassNotesFound(bassNotes);
    }
    void beatsFound(const NoteTrack& beats) override {
        if (next_) next_->beatsFound(beats);
    }
    void barStageDone(const BarStageIntermediates& intermediates) override {
        kept = intermediates;
        if (next_) next_->barStageDone(intermediates);
    }
    std::optional<BarStageIntermediates> kept;

private:
    AnalysisObserver* next_;
};

struct ExtendedFileOutcome {
    int openResult = 0;  // as the audio source reports it: 0 opened, 1-2 cannot open or bad, 3 unsupported
    std::optional<ExtendedResult> result;
};

// Runs the whole analysis on the file (raising its errors, such as "Cannot detect beats")
// and the extended analysis on its intermediates.
ExtendedFileOutcome analyseFileExtended(const std::string& path, const ExtendedOptions& options,
                                        AnalysisObserver* observer = nullptr);

}  // namespace kalderin::extended
