#include "pipeline/AnalyseFile.h"

#include "analysis/FrontEnd.h"
#include "api/FileRef.h"
#include "api/ProgressState.h"
#include "audio/WaveSource.h"
#include "pipeline/Pipeline.h"

namespace kalderin {

namespace {
// Files up to half an hour (in samples at the analysis rate, 22050 Hz) are held whole,
// about 80 MB; longer ones are read through the window stage by stage, so their memory
// stays bounded.
constexpr int64_t kLongestHeldSamples = int64_t{22050} * 60 * 30;
}  // namespace

AnalysisOutcome analyseFile(const std::string& key, AnalysisObserver* observer) {
    if (observer) observer->stepBegins(AnalysisStep::Reading);
    AnalysisOutcome outcome;
    TPtr<FileRef> file = makeT<FileRef>(key);
    TPtr<WaveSource> source = makeT<WaveSource>(0);
    outcome.openResult = source->open(file);
    if (outcome.openResult != 0) return outcome;
    // Every stage reads the whole file: decode it once, at the analysis rate and at the
    // front end's, and keep it for this analysis. Cancellable between blocks.
    if (source->length() <= kLongestHeldSamples) {
        source->holdWhole({kFrontEndRate}, [] {
            if (auto check = progress().cancelCheck) check();
        });
    }

    TPtr<GeneralAnalysis> general;
    TPtr<PitchCurveSet> curves;
    std::vector<double> tempi;
    runPipeline(1, source, 0, source->length(), key, general, curves, outcome.result, tempi, observer);
    if (observer) observer->stepBegins(AnalysisStep::Finished);
    return outcome;
}

}  // namespace kalderin
