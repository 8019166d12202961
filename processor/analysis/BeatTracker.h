// The beat tracker: onset curve, beat period and beat positions of the analysed range,
// and the beat map it leaves in the result track.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/IntensityCurve.h"
#include "api/TPtr.h"
#include "audio/SampleStream.h"

namespace kalderin {

class NoteTrack;

class BeatTracker {
public:
    // Keeps the source and name; the analysed range is [start, end), at least 4 samples long.
    BeatTracker(const TPtr<SampleStream>& source, int32_t start, int32_t end, const std::string& name);
    virtual ~BeatTracker() = default;

    std::vector<double> tempoCandidates;  // beat periods in seconds, decreasing
    TPtr<SampleStream> source;            // mono 16-bit at 22050 Hz
    std::string name;
    TPtr<IntensityCurve> intensity;       // rectified onset curve, shared with bar detection
    int32_t start = 0;
    int32_t length = 4;
    std::vector<int32_t> beats;           // samples from start: anchor, backward beats, forward beats
};

// The method number of the periodicity beat tracker.
inline constexpr int kPeriodicityBeatMethod = 2;

// kPeriodicityBeatMethod runs the periodicity beat tracker. Returns false when no beat
// period was found (or for any other method). May raise the cancellation error.
bool detectBeats(BeatTracker& tracker, int method);

// Writes the sorted beats as one-tick entries of the result track's beat map,
// followed by two beats extrapolated on the beat grid.
void writeBeatMap(const BeatTracker& tracker, NoteTrack& result);

// The offset o in 0..period-1 that puts the positions closest to the grid o + k * period
// shifted back, i.e. minimises the sum of the distances of (position + o) to a multiple
// of `period`; the smallest such o. Positions must not be negative.
int64_t beatGridOffset(const std::vector<int64_t>& positions, int64_t period);

}  // namespace kalderin
