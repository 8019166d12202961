#include "harmony/NoteModel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/NoteTrack.h"

namespace kalderin {

namespace {

constexpr int kPitches = 100;

// Amplitudes of the notes sounding over one segment, with the partials of lower
// notes and (optionally) the leakage of neighbours taken out.
PitchEnergies segmentAmplitudes(const std::vector<const Note*>& sounding, bool neighbourSubtraction) {
    PitchEnergies amplitude{};
    for (const Note* n : sounding) {
        if (n->pitch < 0 || n->pitch >= kPitches) continue;
        double& slot = amplitude[static_cast<size_t>(n->pitch)];
        slot = std::max(slot, std::exp(0.001 * n->level));
    }
    PitchEnergies energy{};
    for (int p = 0; p < kPitches; ++p) energy[p] = amplitude[p] * amplitude[p];
    const PitchEnergies unmixed = unmixHarmonics(energy);
    for (int p = 0; p < kPitches; ++p) amplitude[p] = std::sqrt(std::max(unmixed[p], 0.0));
    if (neighbourSubtraction) subtractNeighbours(amplitude);
    return amplitude;
}

}  // namespace

void subtractNeighbours(PitchEnergies& h) {
    auto at = [&](int p) { return p < 0 || p >= kPitches ? 0.0 : h[static_cast<size_t>(p)]; };
    PitchEnergies neighbour{};
    for (int p = 0; p < kPitches; ++p)
        neighbour[p] = std::min(h[p], (0.5 * at(p - 2) + at(p - 1) + at(p + 1) + 0.5 * at(p + 2)) / 3.0);
    for (int p = 0; p < kPitches; ++p) h[p] = std::max(0.0, h[p] - 0.9 * neighbour[p]);
}

int32_t levelOfEnergy(double energy) {
    if (!(energy >= std::exp(-64.0))) return -32000;
    // Energies of real notes stay far inside the 32-bit range; the clamp only keeps
    // absurd input from overflowing the conversion.
    const double level = std::floor(500.0 * std::log(energy) + 0.5);
    return static_cast<int32_t>(std::min(level, 2147483647.0));
}

TPtr<NoteTrack> buildSegmentNotes(const NoteTrack& peakNotes, const NoteTrack& grid, bool neighbourSubtraction) {
    TPtr<NoteTrack> model = makeT<NoteTrack>();
    model->setBeatMap(grid.beatMap());

    // Notes sounding between the last boundary and the next event: with no event
    // inside a segment, these are exactly the notes sounding at its midpoint.
    std::vector<const Note*> sounding;
    int32_t boundary = 0;
    const auto& events = peakNotes.boundaryEvents();
    for (auto it = events.begin(); it != events.end();) {
        const int32_t time = it->first;
        if (time > boundary) {
            const PitchEnergies amplitude = segmentAmplitudes(sounding, neighbourSubtraction);
            for (int p = 0; p < kModelPitchLimit; ++p)
                model->addNote(boundary, time, p, levelOfEnergy(amplitude[p] * amplitude[p]), 0, 1, 1);
            boundary = time;
        }
        for (; it != events.end() && it->first == time; ++it) {
            const Note* note = it->second;
            if (note->start == time) {
                sounding.push_back(note);
            } else {
                auto found = std::find(sounding.begin(), sounding.end(), note);
                if (found != sounding.end()) {
                    *found = sounding.back();
                    sounding.pop_back();
                }
            }
        }
    }
    return model;
}

}  // namespace kalderin
