// Bars of the extended result: bar detection sometimes settles on bars two or three true
// bars long; where chords keep changing inside such bars, they are split evenly.
#pragma once

#include <cstdint>
#include <vector>

namespace kalderin::extended {

struct RefinedBars {
    std::vector<int32_t> starts;  // bar start ticks, ascending
    int meter = 0;                // beats per bar after refinement
    int detectedMeter = 0;        // beats per bar as bar detection found them
};

// The most common distance between consecutive bar starts (the smallest on ties; 0 for fewer than two).
int commonBarLength(const std::vector<int32_t>& barStarts);

// Bars of `meter` beats cut every `d` beats; bars of another length (a lead-in) stay whole.
std::vector<int32_t> splitBars(const std::vector<int32_t>& barStarts, int meter, int d);

// The starts of the bars that hold music, when ticks [first, end) bound the chords: from
// `first` on, with at least half a bar of `meter` beats before `end`. Bars in a silent
// lead-in or in the fading tail are no bars of the piece.
std::vector<int32_t> barStartsWithin(const std::vector<int32_t>& barStarts, int meter, int32_t first, int32_t end);

// The bar grid continued back to tick 0 before the first start, every `meter` beats: bar
// detection may open with a long lead-in that already holds music.
std::vector<int32_t> withBarsBefore(const std::vector<int32_t>& barStarts, int meter);

// Detected bar starts moved by half a bar (of even meter M) when chord changes fall on the
// middles of the bars more often than on their starts: bar detection then settled on the
// wrong half. The first start stays, opening a lead-in bar. Unchanged otherwise.
std::vector<int32_t> barStartsOnChanges(const std::vector<int32_t>& barStarts, const std::vector<bool>& chordChanges);

// For the detected meter M, tries the divisors d >= 2 of M from the smallest and takes the
// first for which at least `share` of the bar starts it adds inside the bars of M beats
// fall on a chord change; keeps M otherwise. `chordChanges[t]` tells whether the chord
// changes at tick t. Bars of another length (a lead-in) keep their start. Bars of two
// beats are made only when the beats are subdivided in three (`compoundBeats`, 6/8
// counted in dotted quarters): two-beat pieces of simple beats are rarer than 4/4 with
// chords per half bar, which changes alone cannot tell apart; the next divisor is tried
// instead.
RefinedBars refineBars(const std::vector<int32_t>& barStarts, const std::vector<bool>& chordChanges, double share,
                       bool compoundBeats);

}  // namespace kalderin::extended
