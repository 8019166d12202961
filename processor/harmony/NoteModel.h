// The note model of the transcription: short peak notes become steady notes per
// segment between note boundaries, with the harmonics of lower notes removed.
#pragma once

#include <array>
#include <cstdint>

#include "api/TPtr.h"
#include "harmony/HarmonicUnmixing.h"

namespace kalderin {

class NoteTrack;

// Notes at this pitch index and above are left out of the model's result.
inline constexpr int kModelPitchLimit = 59;

// Lowers every amplitude by 0.9 times the part of it that its neighbours one and
// two semitones away (weighted 1 and 0.5) can explain: N = min(h, weighted mean).
void subtractNeighbours(PitchEnergies& amplitudes);

// The note level of an energy (squared amplitude): nearest(500 ln e), or -32000
// below e^-64.
int32_t levelOfEnergy(double energy);

// Walks the boundary events of `peakNotes`; each segment between consecutive
// boundaries gets one note per pitch below kModelPitchLimit, measured from the
// notes sounding in it. The new track carries the beat map of `grid`.
TPtr<NoteTrack> buildSegmentNotes(const NoteTrack& peakNotes, const NoteTrack& grid, bool neighbourSubtraction);

}  // namespace kalderin
