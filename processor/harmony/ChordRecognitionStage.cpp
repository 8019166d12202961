// The chord-recognition stage of the pipeline: builds the profiles on the bar
// grid, analyses them with local keys and repetition smoothing, writes the chords.
#include "harmony/ChordRecognition.h"
#include "harmony/HarmonyAnalyser.h"
#include "harmony/NoteSpectrum.h"
#include "harmony/PitchClassProfile.h"

namespace kalderin {

bool recogniseChords(TPtr<NoteTrack>& /*resultHolder*/, TPtr<NoteTrack>& bassHolder, SampleStream& source,
                     int32_t start, int32_t end, int kind, NoteTrack& output,
                     TPtr<PitchClassProfile>& profileHolder) {
    if (kind != kChordRecognitionKind) return false;

    TPtr<PitchClassProfile> bass = makeT<PitchClassProfile>();
    if (bassHolder) {
        bassHolder->setBeatMap(output.beatMap());
        bass = foldToProfile(*renderNoteSpectrum(*bassHolder, kDecayWeighting), 0.0);
    }
    TPtr<PitchClassProfile> harmonic =
        foldToProfile(*transcribeToSpectrum(output, kGaussianWindow | kNeighbourSubtraction, source, start, end), 0.0);
    profileHolder = harmonic;

    std::vector<BarChord> bars;
    {
        HarmonyAnalyser analyser(harmonic, bass);
        analyser.analyse(false, true);
        bars = chooseBarChords(analyser);
    }
    writeChords(output, bars);
    return true;
}

}  // namespace kalderin
