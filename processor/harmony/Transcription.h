// Transcription of the audio on a musical grid: per-frame spectral peaks, the
// note model over them, and the resulting note spectrum.
#pragma once

#include <cstdint>

#include "api/TPtr.h"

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

// The spectral peaks of every grid frame over [start, end) of the source, each a
// curve of one point spanning its frame, in a set whose frames are samples.
// Advances the progress counter per frame and polls for cancellation.
void collectGridPeaks(const NoteTrack& grid, bool perTick, bool gaussian, SampleStream& source, int32_t start,
                      int32_t end, PitchCurveSet& peaks);

}  // namespace kalderin
