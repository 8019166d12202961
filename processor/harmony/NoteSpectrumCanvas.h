// The drawing step of note spectra: notes accumulated onto the frames of a
// grid, then normalised and trimmed. Shared by rendering a note track and by the
// transcription, which draws its notes without first storing them in a track.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "api/TPtr.h"
#include "harmony/NoteSpectrum.h"

namespace kalderin {

class NoteTrack;

class NoteSpectrumCanvas {
public:
    // Frames on the grid of `grid` (per tick with kPerTick, else per beat-map
    // entry) up to the one holding `latestBoundary`, the latest note boundary.
    // kDecayWeighting weights a note's coverage of a frame towards the frame start.
    NoteSpectrumCanvas(const NoteTrack& grid, unsigned options, int32_t latestBoundary);

    // Grid position of a sample (ticks or entries).
    double position(double sample) const;
    int64_t frameCount() const { return static_cast<int64_t>(spectrum_->frames.size()); }

    // Adds a note over [start, end) of pitch 0..99 at `level` (1000 ln amplitude,
    // read as signed 16-bit). When given, `squareCoverage(frame)` says whether the
    // note's coverage of that frame counts squared. Parts outside the frames are dropped.
    void addNote(int32_t start, int32_t end, int32_t pitch, int32_t level,
                 const std::function<bool(int64_t)>* squareCoverage = nullptr);

    // Scales the whole spectrum to a largest value of 1 and drops trailing frames
    // without energy. The canvas is empty afterwards.
    TPtr<NoteSpectrum> finish();

private:
    double frameLength(int64_t frame) const;
    double cover(double from, double to) const { return coverageAt(to) - coverageAt(from); }
    double coverageAt(double x) const;

    const NoteTrack& grid_;
    bool perTick_;
    std::array<double, 1000> coverage_{};
    TPtr<NoteSpectrum> spectrum_;
};

}  // namespace kalderin
