// The bar-detection stage of the pipeline: builds the profiles on the beat grid
// and hands them to the bar analysis.
#include "analysis/IntensityCurve.h"
#include "analysis/NoteTrack.h"
#include "harmony/BarDetection.h"
#include "harmony/NoteSpectrum.h"
#include "harmony/PitchClassProfile.h"
#include "pipeline/BarStageIntermediates.h"

namespace kalderin {

bool detectBars(TPtr<NoteTrack>& /*resultHolder*/, TPtr<NoteTrack>& bassHolder, SampleStream& source, int32_t start,
                int32_t end, const std::string& /*name*/, const TPtr<IntensityCurve>& intensity, int kind,
                NoteTrack& output, BarStageIntermediates* lend) {
    if (kind != kBarDetectionKind) return false;

    TPtr<PitchClassProfile> bass = makeT<PitchClassProfile>();
    if (bassHolder) {
        bassHolder->setBeatMap(output.beatMap());
        bass = foldToProfile(*renderNoteSpectrum(*bassHolder, kPerTick), 0.0);
    }
    TPtr<NoteSpectrum> perBeat = transcribeToSpectrum(output, kPerTick | kNeighbourSubtraction, source, start, end,
                                                      lend ? &lend->beatSpectraUnsubtracted : nullptr);
    TPtr<PitchClassProfile> harmonic = foldToProfile(*perBeat, 0.0);

    std::vector<float> onset(harmonic->frames.size(), 0.0f);
    if (intensity)
        for (size_t t = 0; t < onset.size(); ++t)
            onset[t] = onsetStrengthAtTick(output, *intensity, static_cast<double>(t));

    std::optional<std::vector<int32_t>> barStarts = findBarStarts(harmonic, bass, onset);
    if (!barStarts) return false;
    if (lend) {
        lend->beatSpectra = perBeat;
        lend->barStarts = *barStarts;
    }
    writeBars(output, std::move(*barStarts));
    return true;
}

}  // namespace kalderin
