// Transcription of the audio on a musical grid: per-frame spectral peaks, the
// note model over them, and the resulting note spectrum.
#pragma once

#include <cstdint>
#include <vector>

#include "api/TPtr.h"
#include "harmony/NoteModel.h"

namespace kalderin {

class NoteTrack;
class PitchCurveSet;
class SampleStream;

// Start sample and length of grid frame `frame` clipped to [0, totalLength).
struct GridFrame {
    int64_t start = 0;
    int32_t length = 0;
};
GridFrame transcriptionFrame(const NoteTrack& grid, bool perTick, int64_t frame, int64_t totalLength);

// Number of grid frames covering `totalLength` samples: ceil(grid position) + 1.
int64_t transcriptionFrameCount(const NoteTrack& grid, bool perTick, int64_t totalLength);

// A spectral peak spanning the grid frame it was found in.
struct GridPeak {
    int32_t start = 0;
    int32_t end = 0;
    float pitch = 0.0f;
    float weight = 0.0f;
};

// The spectral peaks of every grid frame over [start, end) of the source, frame
// by frame. Advances the progress counter per frame and polls for cancellation.
void collectGridPeaks(const NoteTrack& grid, bool perTick, bool gaussian, SampleStream& source, int32_t start,
                      int32_t end, std::vector<GridPeak>& peaks);

// The peaks as the curve-to-note conversion takes them: each a curve of one
// point (level 100) spanning its frame, in a set whose frames are samples.
void addPeaksAsCurves(const std::vector<GridPeak>& peaks, PitchCurveSet& curves);

// The notes (pitch indices 0..99) that the tuning estimate and curve-to-note
// conversion make of addPeaksAsCurves(peaks), in the same order and with the same
// values, computed without building the curves.
std::vector<ModelNote> notesOfPeaks(const std::vector<GridPeak>& peaks);

}  // namespace kalderin
