// Bar corrections read from the onset strength at each beat: beats tracked at twice the
// tempo, and bars of six or nine beats that are two or three bars of three.
#pragma once

#include <cstdint>
#include <vector>

namespace kalderin::extended {

// Mean onset strength at each position of the bars `meter` beats long (positions
// 0..meter-1; bars of another length are left out). All zero without such bars.
std::vector<double> accentProfile(const std::vector<int32_t>& barStarts, int meter,
                                  const std::vector<double>& onsets);

// When the beats at odd positions of even-length bars carry almost no onsets (their mean
// at most `offbeatRatio` of the even positions' mean), the tracked beats are half beats
// and each detected bar is half a true bar. If chord changes then fall on every other bar
// start (at least `share` of one parity's starts, under 1 - `share` of the other's), the
// bars are joined in pairs starting at the parity with the changes. Unchanged otherwise.
std::vector<int32_t> joinHalfBeatBars(const std::vector<int32_t>& barStarts, const std::vector<bool>& chordChanges,
                                      const std::vector<double>& onsets, double offbeatRatio, double share);

// Whether bars of `meter` beats hold `meter / 3` bars of three: the positions 3, 6, ...
// carry onsets at least `share` of the bar start's. Two bars of 3/4 accent both of their
// first beats alike, while a 6/8 bar counted in eighths has a weaker middle.
bool accentsEveryThreeBeats(const std::vector<int32_t>& barStarts, int meter, const std::vector<double>& onsets,
                            double share);

}  // namespace kalderin::extended
