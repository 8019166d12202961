// Where the piece stops inside a beat: the beat grid runs on past the last note, so the
// last beat with sound may hold only the release of the final chord.
#pragma once

#include <vector>

#include "extended/BeatFeatures.h"
#include "extended/ChordSegments.h"

namespace kalderin::extended {

// The last chord's last beat made no chord when silence (a no-chord run) follows it and
// its level is below `ratio` times the level of the beat before: the music stopped early
// in that beat. The following no-chord run takes the beat over. Unchanged otherwise.
std::vector<ChordSegment> withoutFadingLastBeat(std::vector<ChordSegment> segments,
                                                const std::vector<BeatFeatures>& beats, double ratio);

}  // namespace kalderin::extended
