#include "harmony/NoteSpectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "analysis/NoteTrack.h"

namespace kalderin {

namespace {

// Notes carrying any of these flags are hidden from the spectrum.
constexpr uint32_t kHiddenNoteFlags = 0x1E000000u;  // bits 25..28
constexpr uint8_t kHiddenNoteAttribute = 10;

// Frames of a note track's grid: ticks or beat-map entries.
class GridFrames {
public:
    GridFrames(const NoteTrack& track, bool perTick) : track_(track), perTick_(perTick) {}

    double position(double sample) const {
        return perTick_ ? track_.sampleToTick(sample) : track_.sampleToEntry(sample);
    }
    double length(int64_t frame) const {
        if (perTick_) return track_.samplesPerTick(static_cast<int32_t>(frame));
        return track_.beatMap()[static_cast<size_t>(track_.entryIndex(static_cast<int32_t>(frame)))].length;
    }

private:
    const NoteTrack& track_;
    bool perTick_;
};

// Share of a frame covered between two fractional positions, from a running sum
// of the per-mille weights.
class CoverageTable {
public:
    explicit CoverageTable(bool decayWeighting) {
        double sum = 0.0;
        for (int m = 0; m < 1000; ++m) {
            double x = m / 1000.0;
            sum += decayWeighting ? std::exp(-4.0 * x * x) : 1.0;
            table_[static_cast<size_t>(m)] = 0.001 * sum;
        }
    }
    double at(double x) const {
        double j = std::floor(1000.0 * x + 0.5);
        if (!(j > 0.0)) return 0.0;
        return table_[static_cast<size_t>(std::min(j, 999.0))];
    }
    double cover(double x0, double x1) const { return at(x1) - at(x0); }

private:
    std::array<double, 1000> table_{};
};

bool isDrawn(const Note& note) {
    return (note.flags & kHiddenNoteFlags) == 0 && note.attr3 != kHiddenNoteAttribute && note.pitch >= 0 &&
           note.pitch < NoteSpectrum::kBins;
}

// Whether a drawn note one or two semitones from `pitch` sounds in `frame`.
bool neighbourSounds(const NoteTrack& track, const GridFrames& grid, int32_t pitch, int64_t frame) {
    for (int32_t offset : {-2, -1, 1, 2}) {
        int32_t other = pitch + offset;
        if (other < 0 || other >= NoteSpectrum::kBins) continue;
        for (const Note* n : track.notesOfPitch(other)) {
            if (n->pitch != other || !isDrawn(*n)) continue;
            double g = grid.position(n->start);
            double l = grid.position(n->end);
            if (g < static_cast<double>(frame + 1) && l > static_cast<double>(frame)) return true;
        }
    }
    return false;
}

}  // namespace

TPtr<NoteSpectrum> renderNoteSpectrum(const NoteTrack& track, unsigned options) {
    const bool perTick = (options & kPerTick) != 0;
    const bool neighbourTest = (options & kNeighbourTest) != 0;
    const GridFrames grid(track, perTick);
    const CoverageTable coverage((options & kDecayWeighting) != 0);

    TPtr<NoteSpectrum> result = makeT<NoteSpectrum>();
    auto& frames = result->frames;
    const double lastFrame = std::ceil(grid.position(track.latestBoundary()));
    const int64_t frameCount = lastFrame < 0.0 ? 0 : static_cast<int64_t>(lastFrame) + 1;
    frames.assign(static_cast<size_t>(frameCount), {});

    for (const auto& owned : track.notes()) {
        const Note& note = *owned;
        if (!isDrawn(note)) continue;
        const int32_t p = note.pitch;
        // Levels are 1000 ln(amplitude), so this is the squared amplitude.
        const double energy = std::exp(0.002 * static_cast<int16_t>(note.level));
        const double g = grid.position(note.start);
        const double l = grid.position(note.end);
        const double u = std::floor(g);
        const double v = std::floor(l);

        auto add = [&](double frame, double cover) {
            // Notes reaching outside the frames that exist are clipped to them.
            if (frame < 0.0 || frame >= static_cast<double>(frameCount)) return;
            const auto j = static_cast<int64_t>(frame);
            if (neighbourTest && neighbourSounds(track, grid, p, j)) cover = cover * cover;
            frames[static_cast<size_t>(j)][static_cast<size_t>(p)] += grid.length(j) * cover * energy;
        };

        if (u == v) {
            add(u, coverage.cover(g - u, l - u));
        } else {
            add(u, coverage.cover(g - u, 1.0));
            const double first = std::max(u + 1.0, 0.0);
            const double last = std::min(v - 1.0, static_cast<double>(frameCount) - 1.0);
            for (double j = first; j <= last; j += 1.0) add(j, coverage.cover(0.0, 1.0));
            add(v, coverage.cover(0.0, l - v));
        }
    }

    double peak = 0.0;
    for (const auto& frame : frames)
        for (double value : frame) peak = std::max(peak, value);
    if (peak > 0.0)
        for (auto& frame : frames)
            for (double& value : frame) value /= peak;

    while (!frames.empty() && !(*std::max_element(frames.back().begin(), frames.back().end()) > 0.0))
        frames.pop_back();
    return result;
}

}  // namespace kalderin
