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
PitchEnergies segmentAmplitudes(const std::vector<ModelNote>& notes, const std::vector<size_t>& sounding,
                                bool neighbourSubtraction) {
    PitchEnergies amplitude{};
    for (size_t index : sounding) {
        const ModelNote& n = notes[index];
        if (n.pitch < 0 || n.pitch >= kPitches) continue;
        double& slot = amplitude[static_cast<size_t>(n.pitch)];
        slot = std::max(slot, std::exp(0.001 * n.level));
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

void walkSegments(const std::vector<ModelNote>& notes, bool neighbourSubtraction,
                  const std::function<void(const ModelNote&)>& sink) {
    // Boundary events by time; a note's end always lies after its start.
    struct Event {
        int32_t time;
        size_t note;
        bool start;
    };
    std::vector<Event> events;
    events.reserve(notes.size() * 2);
    for (size_t i = 0; i < notes.size(); ++i) {
        events.push_back({notes[i].start, i, true});
        events.push_back({notes[i].end, i, false});
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.time < b.time; });

    // Notes sounding between the last boundary and the next event: with no event
    // inside a segment, these are exactly the notes sounding at its midpoint.
    std::vector<size_t> sounding;
    int32_t boundary = 0;
    for (size_t e = 0; e < events.size();) {
        const int32_t time = events[e].time;
        if (time > boundary) {
            const PitchEnergies amplitude = segmentAmplitudes(notes, sounding, neighbourSubtraction);
            for (int p = 0; p < kModelPitchLimit; ++p)
                sink(ModelNote{boundary, time, p, levelOfEnergy(amplitude[p] * amplitude[p])});
            boundary = time;
        }
        for (; e < events.size() && events[e].time == time; ++e) {
            if (events[e].start) {
                sounding.push_back(events[e].note);
            } else {
                auto found = std::find(sounding.begin(), sounding.end(), events[e].note);
                if (found != sounding.end()) {
                    *found = sounding.back();
                    sounding.pop_back();
                }
            }
        }
    }
}

TPtr<NoteTrack> buildSegmentNotes(const NoteTrack& peakNotes, const NoteTrack& grid, bool neighbourSubtraction) {
    std::vector<ModelNote> notes;
    notes.reserve(peakNotes.notes().size());
    for (const auto& n : peakNotes.notes()) notes.push_back({n->start, n->end, n->pitch, n->level});
    TPtr<NoteTrack> model = makeT<NoteTrack>();
    model->setBeatMap(grid.beatMap());
    walkSegments(notes, neighbourSubtraction,
                 [&](const ModelNote& n) { model->addNote(n.start, n.end, n.pitch, n.level, 0, 1, 1); });
    return model;
}

}  // namespace kalderin
