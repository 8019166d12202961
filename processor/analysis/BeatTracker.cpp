/*
 * Runs the periodicity beat tracker over a sample range and turns its beats into a beat map.
 * detectBeats computes the onset curve, stores a rectified copy as the shared intensity curve,
 * lists every period candidate in seconds, picks one and places the beats into the tracker.
 * writeBeatMap then reads those beats, writes them sorted as gaps between beats, and adds two
 * beats on a grid fitted to the recent ones, using beatGridOffset to align that grid.
 */
#include "analysis/BeatTracker.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/BeatPeriod.h"
#include "analysis/BeatPlacement.h"
#include "analysis/NoteTrack.h"
#include "analysis/OnsetCurve.h"

namespace kalderin {

namespace {

int64_t gridDistanceSum(const std::vector<int64_t>& positions, int64_t period, int64_t offset) {
    int64_t sum = 0;
    for (int64_t p : positions) {
        // Distance from the shifted position to its nearest grid multiple; e.g. period 100: 230
        // gives 30, 280 gives 20. p + offset must not be negative for % to work.
        int64_t r = (p + offset) % period;
        sum += std::min(r, period - r);
    }
    return sum;
}

}  // namespace

BeatTracker::BeatTracker(const TPtr<SampleStream>& source_, int32_t start_, int32_t end, const std::string& name_)
    : source(source_), name(name_), intensity(makeT<IntensityCurve>()), start(start_) {
    int64_t span = static_cast<int64_t>(end) - start_;
    // The span is taken in 64 bits so it cannot overflow; reversed or short ranges become 4
    // samples and very long ones are capped at int32 max.
    length = static_cast<int32_t>(std::clamp<int64_t>(span, 4, std::numeric_limits<int32_t>::max()));
}

bool detectBeats(BeatTracker& tracker, int method) {
    if (method != kPeriodicityBeatMethod || !tracker.source) return false;
    const double hop = kOnsetHop;

    std::vector<float> onset = computeOnsetCurve(*tracker.source, tracker.start, tracker.length);
    const BeatLagRange lags = beatLagRange(hop);

    tracker.intensity->step = hop;
    // Only the stored intensity copy is clamped at 0; the period and beat searches below use the
    // raw curve.
    tracker.intensity->values.resize(onset.size());
    std::transform(onset.begin(), onset.end(), tracker.intensity->values.begin(),
                   [](float v) { return std::max(0.0f, v); });

    const PeriodSpectrum spectrum = findPeriodCandidates(onset, lags);
    // Rebuilt on every call with one entry per candidate, in candidate order.
    tracker.tempoCandidates.clear();
    std::vector<double> values;
    for (const PeriodCandidate& c : spectrum.candidates) {
        tracker.tempoCandidates.push_back(candidateSeconds(spectrum, c, hop));
        values.push_back(c.value);
    }
    const int chosen = chooseBeatCandidate(values);
    if (chosen < 0) return false;
    const double position = spectrum.candidates[static_cast<size_t>(chosen)].position;
    // A zero bin would divide by zero in the period below.
    if (position == 0.0) return false;
    // Period in hops; e.g. padded 1024 and position 8.0 give 128.
    const double period = spectrum.paddedLength / position;

    const int phase = findBeatPhase(onset, period);
    const int anchor = findAnchorBeat(onset, period, phase);
    tracker.beats = placeBeats(onset, period, anchor, hop);
    return true;
}

int64_t beatGridOffset(const std::vector<int64_t>& positions, int64_t period) {
    // Periods of 1 or less return 0 without computing distances.
    if (period <= 1) return 0;
    // The distance sum is concave between the offsets that put one position on the grid,
    // so its first minimum is one of those offsets or 0.
    std::vector<int64_t> offsets{0};
    // The offset that puts p exactly on the grid; e.g. period 100, p 230 gives 70.
    for (int64_t p : positions) offsets.push_back((period - p % period) % period);
    // Sorted so that, with the strict comparison below, ties go to the smallest offset.
    std::sort(offsets.begin(), offsets.end());
    int64_t best = 0;
    int64_t bestSum = std::numeric_limits<int64_t>::max();
    for (int64_t o : offsets) {
        int64_t sum = gridDistanceSum(positions, period, o);
        if (sum < bestSum) {
            bestSum = sum;
            best = o;
        }
    }
    return best;
}

void writeBeatMap(const BeatTracker& tracker, NoteTrack& result) {
    std::vector<int32_t> sorted = tracker.beats;
    std::sort(sorted.begin(), sorted.end());
    // Its meter unit and attributes are copied into every entry written; front() needs the map to
    // hold at least one entry.
    const BeatMapEntry first = result.beatMap().front();

    int64_t prev = 0;
    int32_t written = 0;
    for (int32_t b : sorted) {
        // Beats at or before sample 0 and duplicates are skipped, since each entry stores the
        // positive gap to the previous beat.
        if (b <= prev) continue;
        result.setBeatMapEntry(written++, static_cast<int32_t>(b - prev), 1, first.meterUnit, first.attr1,
                               first.attr2);
        prev = b;
    }
    // Fewer than three written beats get no extension.
    if (written < 3) return;

    // Two more beats on the grid of the recent beats, so the map runs past the last one.
    const int32_t lo = std::max(written - 9, 1);
    int64_t sum = 0;
    for (int32_t j = lo; j < written; ++j)
        sum += result.beatMap()[static_cast<size_t>(result.entryIndex(j))].length;
    const int64_t avg = std::max<int64_t>(sum / (written - lo), 1);
    std::vector<int64_t> positions;
    for (int32_t j = lo; j <= written; ++j)
        positions.push_back(static_cast<int64_t>(std::floor(result.entryToSample(j) + 0.5)));
    const int64_t offset = beatGridOffset(positions, avg);

    // First grid point -offset + m * avg more than half a beat after the last beat.
    int64_t g = -offset + ((prev + offset + avg / 2) / avg + 1) * avg;
    for (int n = 0; n < 2; ++n, g += avg) {
        result.setBeatMapEntry(written++, static_cast<int32_t>(g - prev), 1, first.meterUnit, first.attr1,
                               first.attr2);
        prev = g;
    }
}

}  // namespace kalderin
