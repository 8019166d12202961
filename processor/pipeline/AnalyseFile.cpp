#include "pipeline/AnalyseFile.h"

#include "api/FileRef.h"
#include "audio/WaveSource.h"
#include "pipeline/Pipeline.h"

namespace kalderin {

AnalysisOutcome analyseFile(const std::string& key, AnalysisObserver* observer) {
    if (observer) observer->stepBegins(AnalysisStep::Reading);
    AnalysisOutcome outcome;
    TPtr<FileRef> file = makeT<FileRef>(key);
    TPtr<WaveSource> source = makeT<WaveSource>(0);
    outcome.openResult = source->open(file);
    if (outcome.openResult != 0) return outcome;

    TPtr<GeneralAnalysis> general;
    TPtr<PitchCurveSet> curves;
    std::vector<double> tempi;
    runPipeline(1, source, 0, source->length(), key, general, curves, outcome.result, tempi, observer);
    if (observer) observer->stepBegins(AnalysisStep::Finished);
    return outcome;
}

}  // namespace kalderin
