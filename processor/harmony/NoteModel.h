// The note model of the transcription: short peak notes become steady notes per
// segment between note boundaries, with the harmonics of lower notes removed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "api/TPtr.h"
#include "harmony/HarmonicUnmixing.h"

namespace kalderin {

class NoteTrack;

// Notes at this pitch index and above are left out of the model's result.
inline constexpr int kModelPitchLimit = 59;

// A note as the model reads and writes it.
struct ModelNote {
    int32_t start = 0;
    int32_t end = 0;  // after start
    int32_t pitch = 0;
    int32_t level = 0;  // 1000 ln(amplitude)
    bool operator==(const ModelNote&) const = default;
};

// Lowers every amplitude by 0.9 times the part of it that its neighbours one and
// two semitones away (weighted 1 and 0.5) can explain: N = min(h, weighted mean).
void subtractNeighbours(PitchEnergies& amplitudes);

// The note level of an energy (squared amplitude): nearest(500 ln e), or -32000
// below e^-64.
int32_t levelOfEnergy(double energy);

// Walks the boundaries (starts and ends) of `notes` in time order; each segment
// between consecutive boundaries, from 0 on, gives one note per pitch below
// kModelPitchLimit, measured from the notes sounding in it. The notes go to
// `sink` segment by segment, in increasing pitch.
void walkSegments(const std::vector<ModelNote>& notes, bool neighbourSubtraction,
                  const std::function<void(const ModelNote&)>& sink);

// The same walk over the notes of a track, collected in a new track that carries
// the beat map of `grid`; notes are added with attributes (0, 1, 1).
TPtr<NoteTrack> buildSegmentNotes(const NoteTrack& peakNotes, const NoteTrack& grid, bool neighbourSubtraction);

}  // namespace kalderin
