// Placing beats on an onset curve once the beat period is known: the phase of the
// beat grid, an anchor beat in the strongest stretch, and the beat-by-beat search.
#pragma once

#include <cstdint>
#include <vector>

namespace kalderin {

// Offset in hops (0..floor(period)) of the grid whose beats have the largest mean onset.
// Periods are at least one hop (the period search gives at least 100); others give 0.
int findBeatPhase(const std::vector<float>& onset, double period);

// Hop of the centre beat of the strongest run of seven grid beats, or of the middle
// grid beat when the curve holds no such run. Periods under one hop give 0.
int findAnchorBeat(const std::vector<float>& onset, double period, int phase);

// Beats in samples (hops times `hop`): the anchor, then the beats found backward from
// it in decreasing order, then those found forward in increasing order. Each step
// predicts one period on, picks the position that best starts five beats in the
// direction of the search, and snaps the stored beat to the local onset maximum.
// A pass ends where its choice would not move on from the previous one (possible
// only for periods of about one hop or less); periods <= 0 give the anchor alone.
std::vector<int32_t> placeBeats(const std::vector<float>& onset, double period, int anchor, double hop);

}  // namespace kalderin
