// The analysis driver: runs the stages in their fixed order with their progress
// weights, and turns a stage that finds nothing into an error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/IntensityCurve.h"
#include "analysis/NoteTrack.h"
#include "analysis/PitchCurves.h"
#include "pipeline/AnalysisSteps.h"
#include "api/TPtr.h"
#include "audio/WaveSource.h"

namespace kalderin {

// What the analysis keeps beside its result; only the intensity slot is used.
class GeneralAnalysis {
public:
    virtual ~GeneralAnalysis() = default;
    TPtr<IntensityCurve> intensity;
};

// Progress weights of the analysis stages and their sum. The front end runs two
// loops at its weight, so the total counts it twice: the percentage then reaches
// 100 only when the last stage ends.
struct PipelineWeights {
    static constexpr int32_t kFrontEnd = 50;
    static constexpr int32_t kBeats = 100;
    static constexpr int32_t kCleanUp = 0;
    static constexpr int32_t kBars = 100;
    static constexpr int32_t kChords = 100;
    static constexpr int32_t kTotal = 2 * kFrontEnd + kBeats + kBars + kChords;
};

// Runs analysis mode 1 over samples [first, end) of the opened 22050 Hz source.
// Raises std::runtime_error ("Cannot detect beats", "Cannot detect bars",
// "Cannot detect chords", the cancellation text, open errors of the front end).
// An observer, when given, is told as the front end, beats, bars and chords begin.
void runPipeline(unsigned mode, const TPtr<WaveSource>& source, int32_t first, int32_t end, const std::string& name,
                 TPtr<GeneralAnalysis>& general, TPtr<PitchCurveSet>& curves, TPtr<NoteTrack>& result,
                 std::vector<double>& tempi, AnalysisObserver* observer = nullptr);

}  // namespace kalderin
