#include "extended/MusicEnd.h"

namespace kalderin::extended {

std::vector<ChordSegment> withoutFadingLastBeat(std::vector<ChordSegment> segments,
                                                const std::vector<BeatFeatures>& beats, double ratio) {
    std::size_t last = segments.size();
    while (last > 0 && segments[last - 1].chord.quality == ChordQuality::None) --last;
    if (last == 0 || last == segments.size()) return segments;  // no chord, or no silence after it
    ChordSegment& chord = segments[last - 1];
    const int beat = chord.endTick - 1;
    if (beat < 1 || beat >= static_cast<int>(beats.size()) || !(beats[beat].level < ratio * beats[beat - 1].level))
        return segments;
    segments[last].firstTick = beat;
    if (chord.endTick - chord.firstTick > 1) {
        chord.endTick = beat;
    } else {
        // The chord was that beat alone: the silence before it (if any) and after it join.
        segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(last - 1));
        if (last >= 2 && segments[last - 2].chord.quality == ChordQuality::None) {
            segments[last - 2].endTick = segments[last - 1].endTick;
            segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(last - 1));
        }
    }
    return segments;
}

}  // namespace kalderin::extended
