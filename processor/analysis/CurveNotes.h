// Notes from pitch curves: one note per curve, its pitch the weighted mean pitch and its
// level from its strongest point.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/PitchCurves.h"

namespace kalderin {

class NoteTrack;

// Level of a note whose strongest weight is `relative` times the loudest one
// (500 ln, floor -32000), plus `offset`, within -32000..32767; nothing when the
// note would have no velocity.
std::optional<int32_t> noteLevel(double relative, int offset);

// Notes for pitch indices lo..hi; levelOffsets has 100 entries indexed by pitch index.
void emitNotes(int lo, int hi, const std::vector<int>& levelOffsets, double tuning, const PitchCurveSet& curves,
               NoteTrack& track);

}  // namespace kalderin
