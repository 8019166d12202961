// Note energies on the musical grid: one frame per tick or per beat-map entry,
// 100 pitch-index bins per frame.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "api/TPtr.h"

namespace kalderin {

class NoteTrack;
class SampleStream;

class NoteSpectrum {
public:
    virtual ~NoteSpectrum() = default;
    static constexpr int kBins = 100;
    std::vector<std::array<double, kBins>> frames;
};

// Option bits of renderNoteSpectrum / transcribeToSpectrum.
enum SpectrumOptions : unsigned {
    kDecayWeighting = 1u << 0,        // render: weight coverage by exp(-4x^2)
    kGaussianWindow = 1u << 0,        // transcribe: window exp(-2(k/len)^2)
    kNeighbourTest = 1u << 1,         // render: square coverage next to a neighbour note
    kNeighbourSubtraction = 1u << 1,  // transcribe: subtract neighbouring semitones
    kPerTick = 1u << 2,               // one frame per tick instead of per beat-map entry
};

// Draws the notes of a track onto its own grid.
TPtr<NoteSpectrum> renderNoteSpectrum(const NoteTrack& track, unsigned options);
// Analyses the audio of every grid frame of `grid` over [start, end) of the source.
// Advances the progress counter over the stage weight and polls for cancellation.
// With `withoutSubtraction`, the same notes are also drawn with no neighbour
// subtraction into *withoutSubtraction (for an observer; the result is unchanged).
TPtr<NoteSpectrum> transcribeToSpectrum(const NoteTrack& grid, unsigned options, SampleStream& source, int32_t start,
                                        int32_t end, TPtr<NoteSpectrum>* withoutSubtraction = nullptr);

}  // namespace kalderin
