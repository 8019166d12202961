/*
 * Runs the stages as a fixed chain over one shared result track: the front end gives bass notes,
 * the beat tracker writes the beat map and the onset curve, then bar detection and chord
 * recognition write into the same track. Each stage sets the shared progress weight as it starts.
 * A stage that reports failure raises std::runtime_error, and the out-parameters keep whatever was
 * built up to that point.
 */
#include "pipeline/Pipeline.h"

#include <algorithm>
#include <stdexcept>

#include "analysis/BeatTracker.h"
#include "analysis/FrontEnd.h"
#include "analysis/NoteCleanUp.h"
#include "api/ProgressState.h"
#include "harmony/BarDetection.h"
#include "harmony/ChordRecognition.h"
#include "harmony/PitchClassProfile.h"
#include "pipeline/BarStageIntermediates.h"
#include "pipeline/FreedMemory.h"

namespace kalderin {

namespace {

constexpr int kFrontEndKind = 1;

void setStageWeight(int32_t weight) { progress().stageWeight.store(weight, std::memory_order_relaxed); }

void tell(AnalysisObserver* observer, AnalysisStep step) {
    if (observer) observer->stepBegins(step);
}

}  // namespace

void runPipeline(unsigned mode, const TPtr<WaveSource>& source, int32_t first, int32_t end, const std::string& name,
                 TPtr<GeneralAnalysis>& general, TPtr<PitchCurveSet>& curves, TPtr<NoteTrack>& result,
                 std::vector<double>& tempi, AnalysisObserver* observer) {
    if (mode != 1) throw std::invalid_argument("unknown analysis mode");
    // The total is 2 × 50 + 100 + 100 + 100 = 400, and it is set before any stage weight.
    progress().progressTotal.store(PipelineWeights::kTotal, std::memory_order_relaxed);
    setStageWeight(0);

    // The out-parameters are replaced by fresh objects, so anything the caller passed in is
    // dropped.
    general = makeT<GeneralAnalysis>();
    curves = makeT<PitchCurveSet>();
    result = makeT<NoteTrack>();

    tell(observer, AnalysisStep::FrontEnd);
    setStageWeight(PipelineWeights::kFrontEnd);
    TPtr<NoteTrack> bassNotes;
    runFrontEnd(kFrontEndKind, source, first, end, nullptr, nullptr, bassNotes);
    // bassNotes can stay null, so the observer hears of it only when the front end filled it.
    if (observer && bassNotes) observer->bassNotesFound(*bassNotes);
    // The front end's peaks and curves, many small blocks, are gone: their pages go back
    // before the beat tracker's large transform needs new ones.
    returnFreedMemory();

    general->intensity = makeT<IntensityCurve>();
    TPtr<BeatTracker> tracker = makeT<BeatTracker>(TPtr<SampleStream>(source), first, end, name);

    tell(observer, AnalysisStep::Beats);
    setStageWeight(PipelineWeights::kBeats);
    if (!detectBeats(*tracker, kPeriodicityBeatMethod)) throw std::runtime_error("Cannot detect beats");
    writeBeatMap(*tracker, *result);
    if (observer) observer->beatsFound(*result);
    // Replaces the empty curve made above with the tracker's own, now that beats were found.
    general->intensity = tracker->intensity;
    tempi = tracker->tempoCandidates;

    setStageWeight(PipelineWeights::kCleanUp);
    cleanUpNotes(*result, 0.5);

    tell(observer, AnalysisStep::Bars);
    setStageWeight(PipelineWeights::kBars);
    // Only an observer makes the stage lend its intermediates; without one nothing is kept.
    BarStageIntermediates lent;
    if (observer) {
        lent.beatGrid = result->beatMap();
        lent.intensity = tracker->intensity;
        // Clamped so that an end before first reports 0 rather than a negative length.
        lent.analysedLength = std::max(end - first, 0);
    }
    if (!detectBars(result, bassNotes, *source, first, end, name, tracker->intensity, kBarDetectionKind, *result,
                    observer ? &lent : nullptr))
        throw std::runtime_error("Cannot detect bars");
    if (observer) {
        observer->barStageDone(lent);
        // Resetting drops the spectra and curve references held here, because the observer may use
        // them only during the call.
        lent = BarStageIntermediates{};
    }

    tell(observer, AnalysisStep::Chords);
    setStageWeight(PipelineWeights::kChords);
    TPtr<PitchClassProfile> chordProfile;
    if (!recogniseChords(result, bassNotes, *source, first, end, kChordRecognitionKind, *result, chordProfile))
        throw std::runtime_error("Cannot detect chords");
}

}  // namespace kalderin
