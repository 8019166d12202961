// Whether the tracked beats are subdivided in three (compound time such as 6/8 counted in
// dotted quarters) or in two, read from the onset curve between beats.
#pragma once

#include <functional>

namespace kalderin::extended {

// Mean onset strength at a third and two thirds into each beat over the mean at half a
// beat, for ticks 1 .. ticks-2 (`onsetAt(x)` gives the strength at fractional tick x).
// Well above 1: beats fall in three; near or below 1: in two. 0 when nothing is measured.
double tripleSubdivisionRatio(const std::function<double(double)>& onsetAt, int ticks);

}  // namespace kalderin::extended
