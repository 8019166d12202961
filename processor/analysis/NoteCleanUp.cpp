#include "analysis/NoteCleanUp.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "analysis/NoteTrack.h"

namespace kalderin {

namespace {

constexpr int32_t kHighestPitch = 53;
constexpr int64_t kEnvelopeReach = 2;  // cells on each side a note's amplitude covers
constexpr double kDrownedRatio = 0.1;

double amplitudeOf(const Note& note) { return std::exp(note.level / 1000.0); }

void removeAll(NoteTrack& track, const std::vector<Note*>& doomed) {
    for (Note* n : doomed) track.removeNote(n);
}

}  // namespace

void cleanUpNotes(NoteTrack& track, double cell) {
    std::vector<Note*> doomed;
    for (const auto& n : track.notes())
        if (n->pitch > kHighestPitch) doomed.push_back(n.get());
    removeAll(track, doomed);
    doomed.clear();

    // The envelope over cells [0, cellCount) is the largest amplitude of the notes starting
    // within two cells. Only the cells holding a note start are needed, so it is kept
    // sparse: the loudest amplitude per start cell.
    const double cellCount = std::ceil(track.sampleToTick(track.latestBoundary()) / cell) + 10;
    auto cellOf = [&](const Note& n) { return std::floor(track.sampleToTick(n.start) / cell + 0.5); };
    auto validCell = [&](double d) { return d >= 0 && d < cellCount; };

    std::map<int64_t, double> loudestAt;
    std::vector<std::pair<Note*, double>> starts;
    for (const auto& n : track.notes()) {
        double d = cellOf(*n);
        starts.emplace_back(n.get(), d);
        if (!(d > -1e15 && d < 1e15)) continue;  // no cell of the envelope is that far out
        double& loudest = loudestAt[static_cast<int64_t>(d)];
        loudest = std::max(loudest, amplitudeOf(*n));
    }
    for (const auto& [note, d] : starts) {
        if (!validCell(d)) continue;
        int64_t c = static_cast<int64_t>(d);
        double envelope = 0.0;
        for (auto it = loudestAt.lower_bound(c - kEnvelopeReach); it != loudestAt.end() && it->first <= c + kEnvelopeReach;
             ++it)
            envelope = std::max(envelope, it->second);
        if (amplitudeOf(*note) < kDrownedRatio * envelope) doomed.push_back(note);
    }
    removeAll(track, doomed);

    for (const auto& n : track.notes()) n->flags &= ~0x80000000u;
}

}  // namespace kalderin
