// Bar detection: finds the meter and the phase of the bars from the rhythm of
// harmonic change on the beat grid, and rewrites the beat map to one entry per bar.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/TPtr.h"
#include "harmony/ScoreRows.h"

namespace kalderin {

class IntensityCurve;
class NoteTrack;
class PitchClassProfile;
class SampleStream;
struct BarStageIntermediates;

inline constexpr int kBarDetectionKind = 3;

// Autocorrelation of the novelty at lags 1..17 (index 0 unused).
using LagValues = std::array<float, 18>;
// Peak flag per lag 2..16 (other indices always clear).
using LagFlags = std::array<bool, 18>;

// Onset strength at tick t: the intensity value nearest to the tick's sample
// position on `grid`, or 0 outside the curve.
float onsetStrengthAtTick(const NoteTrack& grid, const IntensityCurve& intensity, double tick);

// Harmonic change into each beat weighted by its onset strength and level:
// s[0] = 0, s[i] = onset[i+1] * level[i+1] * sum_c |keyed[i+1][c] - keyed[i][c]|.
// `keyed`, `level` and `onset` are indexed by frame (missing onset values count
// as 0); the result has N - 1 values, none for N < 2.
std::vector<float> harmonicNovelty(const ScoreRows& keyed, const std::vector<double>& level,
                                   const std::vector<float>& onset);

LagValues noveltyAutocorrelation(const std::vector<float>& novelty);

// Strict local maxima of the autocorrelation at lags 2..16, without the lags
// 11, 13, 14 and 15, which make no plausible bar length.
LagFlags periodPeaks(const LagValues& ac);

// The flagged lag with the largest autocorrelation (smallest lag on ties), or 0 when none is flagged.
int chooseBarPeriod(const LagValues& ac, const LagFlags& flags);

// The shortest divisor d >= 4 of the period whose multiples below the period are
// all flagged, or the period itself.
int chooseMeter(int period, const LagFlags& flags);

// Position within the meter whose novelty is largest on average (smallest on ties).
int choosePhase(const std::vector<float>& novelty, int meter);

// Ticks at which bars start: phase + 1 + j * meter up to novelty count + meter + 1.
std::vector<int32_t> barStartTicks(int phase, int meter, int noveltyCount);

// The whole analysis on the beat grid: bar start ticks, or nothing when the
// harmony gives no periodic change. `onset` holds the onset strength per tick.
std::optional<std::vector<int32_t>> findBarStarts(const TPtr<PitchClassProfile>& harmonic,
                                                  const TPtr<PitchClassProfile>& bass,
                                                  const std::vector<float>& onset);

// Rewrites the beat map of `track` to one entry per bar, with an optional one-beat
// lead-in and the last bar length repeated up to the end of the old grid.
void writeBars(NoteTrack& track, std::vector<int32_t> barStarts);

// The pipeline stage. `output` is the result track whose beat grid is read and
// rewritten. Returns false, leaving the beat map alone, when no bars are found.
// When `lend` is given, it receives the per-beat note spectra and the bar starts.
bool detectBars(TPtr<NoteTrack>& resultHolder, TPtr<NoteTrack>& bassHolder, SampleStream& source, int32_t start,
                int32_t end, const std::string& name, const TPtr<IntensityCurve>& intensity, int kind,
                NoteTrack& output, BarStageIntermediates* lend = nullptr);

}  // namespace kalderin
