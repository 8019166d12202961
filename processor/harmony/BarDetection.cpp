/*
 * Finds bar starts on the beat grid from harmonic change and rewrites the track's beat map to
 * match. findBarStarts analyses harmony per beat frame and builds a novelty curve of change
 * weighted by onset strength and level. It then takes the curve's autocorrelation over lags 1..17,
 * picks a peak lag as the bar period, reduces it to a dividing meter and chooses the best phase.
 * writeBars turns the resulting ticks into beat-map entries of sample length and beat count,
 * reading positions from a copy of the old grid.
 */
#include "harmony/BarDetection.h"

#include <algorithm>
#include <cmath>

#include "analysis/IntensityCurve.h"
#include "analysis/NoteTrack.h"
#include "harmony/HarmonyAnalyser.h"

namespace kalderin {

namespace {

constexpr int kLongestLag = 17;
constexpr int kShortestMeterDivisor = 4;
// A first bar after beat 1 gets a one-beat lead-in entry only when beat 1 lies
// more than 50 ms into the audio.
constexpr int32_t kLeadInMinimumSamples = 1102;
// Beat counts of a single beat-map entry are capped at this value in setEntry.
constexpr int32_t kMaxTickCount = 255;

}  // namespace

float onsetStrengthAtTick(const NoteTrack& grid, const IntensityCurve& intensity, double tick) {
    if (!(intensity.step > 0.0)) return 0.0f;
    // Rounds the tick's sample position to the nearest intensity frame. Ticks outside the curve,
    // or a step that is not positive, give 0.
    double x = std::floor(grid.frameToSample(tick) / intensity.step + 0.5);
    if (!(x >= 0.0) || x >= static_cast<double>(intensity.values.size())) return 0.0f;
    return intensity.values[static_cast<size_t>(x)];
}

std::vector<float> harmonicNovelty(const ScoreRows& keyed, const std::vector<double>& level,
                                   const std::vector<float>& onset) {
    const size_t n = keyed.size();
    if (n < 2) return {};
    std::vector<float> s(n - 1, 0.0f);
    // s[0] stays 0, and s[i] is the change from frame i to i + 1, weighted by onset and level at
    // frame i + 1. Missing onset or level values give 0.
    for (size_t i = 1; i + 1 < n; ++i) {
        double change = 0.0;
        for (size_t c = 0; c < 24; ++c) change += std::fabs(keyed[i + 1][c] - keyed[i][c]);
        double strength = i + 1 < onset.size() ? onset[i + 1] : 0.0f;
        double loudness = i + 1 < level.size() ? level[i + 1] : 0.0;
        s[i] = static_cast<float>(strength * loudness * change);
    }
    return s;
}

LagValues noveltyAutocorrelation(const std::vector<float>& s) {
    LagValues ac{};
    const int n = static_cast<int>(s.size());
    for (int k = 1; k <= kLongestLag; ++k) {
        // Lags not shorter than the curve stay 0.
        if (n - k <= 0) continue;
        float sum = 0.0f;
        for (int d = 0; d < n - k; ++d) sum += s[static_cast<size_t>(d)] * s[static_cast<size_t>(d + k)];
        // Dividing by the number of products, n - k, keeps long lags from scoring lower only
        // because they sum fewer terms.
        ac[static_cast<size_t>(k)] = (1.0f / static_cast<float>(n - k)) * sum;
    }
    return ac;
}

LagFlags periodPeaks(const LagValues& ac) {
    LagFlags flags{};
    // A lag is a peak when it exceeds both neighbours. Lag 17 only serves as the right neighbour
    // of 16.
    for (size_t k = 2; k <= 16; ++k) flags[k] = ac[k] > ac[k - 1] && ac[k] > ac[k + 1];
    // These lags are never flagged, so they can never become the bar period.
    for (size_t k : {11, 13, 14, 15}) flags[k] = false;
    return flags;
}

int chooseBarPeriod(const LagValues& ac, const LagFlags& flags) {
    int period = 0;
    float best = -100.0f;
    // With no flagged lag the period stays 0, and findBarStarts returns no result.
    for (size_t k = 2; k <= 16; ++k) {
        if (flags[k] && ac[k] > best) {
            best = ac[k];
            period = static_cast<int>(k);
        }
    }
    return period;
}

int chooseMeter(int period, const LagFlags& flags) {
    // Takes the smallest divisor of at least 4 whose multiples below the period are all peaks.
    // Example: period 12 with peaks at 4 and 8 gives meter 4. When no divisor qualifies, the
    // period itself is the meter.
    for (int d = kShortestMeterDivisor; d < period; ++d) {
        if (period % d != 0) continue;
        bool allPeaks = true;
        for (int lag = d; lag <= period - d; lag += d)
            if (lag >= static_cast<int>(flags.size()) || !flags[static_cast<size_t>(lag)]) allPeaks = false;
        if (allPeaks) return d;
    }
    return period;
}

int choosePhase(const std::vector<float>& novelty, int meter) {
    const int n = static_cast<int>(novelty.size());
    int phase = 0;
    double best = 0.0;
    for (int p = 0; p < meter; ++p) {
        double sum = 0.0;
        int count = 0;
        for (int i = p; i < n; i += meter) {
            sum += novelty[static_cast<size_t>(i)];
            ++count;
        }
        double mean = count > 0 ? sum / count : 0.0;
        // p == 0 seeds the best mean, and only a strictly higher mean replaces it, so ties go to
        // the lowest phase.
        if (p == 0 || mean > best) {
            best = mean;
            phase = p;
        }
    }
    return phase;
}

std::vector<int32_t> barStartTicks(int phase, int meter, int noveltyCount) {
    std::vector<int32_t> starts;
    if (meter <= 0) return starts;
    // Begins at phase + 1 because novelty index i describes the change into frame i + 1. Starts
    // run up to noveltyCount + meter + 1, past the end of the curve.
    for (int64_t b = phase + 1; b <= static_cast<int64_t>(noveltyCount) + meter + 1; b += meter)
        starts.push_back(static_cast<int32_t>(b));
    return starts;
}

std::optional<std::vector<int32_t>> findBarStarts(const TPtr<PitchClassProfile>& harmonic,
                                                  const TPtr<PitchClassProfile>& bass,
                                                  const std::vector<float>& onset) {
    HarmonyAnalyser analyser(harmonic, bass);
    analyser.analyse(true, false);
    const int frames = analyser.frameCount();
    // Fewer than two frames give no transitions and no result.
    if (frames - 1 <= 0) return std::nullopt;

    ScoreRows keyed(static_cast<size_t>(frames));
    std::vector<double> level(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        keyed[static_cast<size_t>(i)] = analyser.keyedScores(i);
        level[static_cast<size_t>(i)] = analyser.level(i);
    }
    std::vector<float> s = harmonicNovelty(keyed, level, onset);
    LagValues ac = noveltyAutocorrelation(s);
    LagFlags flags = periodPeaks(ac);
    int period = chooseBarPeriod(ac, flags);
    if (period == 0) return std::nullopt;
    int meter = chooseMeter(period, flags);
    int phase = choosePhase(s, meter);
    return barStartTicks(phase, meter, static_cast<int>(s.size()));
}

void writeBars(NoteTrack& track, std::vector<int32_t> barStarts) {
    std::sort(barStarts.begin(), barStarts.end());

    // Positions come from the beat grid as it was, not from the map being rewritten.
    NoteTrack grid;
    grid.setBeatMap(track.beatMap());
    int64_t total = 0;
    for (const BeatMapEntry& e : grid.beatMap()) total += e.count;
    // The old map needs at least one entry. Its meter unit and attributes are copied onto every
    // new entry.
    const BeatMapEntry first = grid.beatMap().front();

    int32_t k = 0;
    int64_t prevBeat = 0;
    int32_t prevSample = 0;
    int64_t barLength = 0;
    auto setEntry = [&](int32_t length, int64_t count) {
        track.setBeatMapEntry(k++, length, static_cast<int32_t>(std::min<int64_t>(count, kMaxTickCount)),
                              first.meterUnit, first.attr1, first.attr2);
    };

    // When the first bar starts after beat 1 and beat 1 lies far enough into the audio, a one-beat
    // entry covers the audio up to beat 1.
    int32_t leadIn = grid.frameToSample(1);
    if (!barStarts.empty() && barStarts.front() > 1 && leadIn > kLeadInMinimumSamples) {
        setEntry(leadIn, 1);
        prevBeat = 1;
        prevSample = leadIn;
    }
    for (int32_t b : barStarts) {
        // Duplicate starts, and starts not after the previous one, are skipped, so entries advance
        // strictly in beats.
        if (b <= prevBeat) continue;
        int32_t e = grid.frameToSample(b);
        // Keeps each entry at least one sample long even where the grid gives equal positions.
        if (e <= prevSample) e = prevSample + 1;
        setEntry(e - prevSample, b - prevBeat);
        barLength = b - prevBeat;
        prevBeat = b;
        prevSample = e;
    }
    // The last bar length carries on to the end of the old grid.
    if (barLength <= 0) return;
    // Repeats the last bar length until the old grid's total beat count is reached. The final
    // entry may run past it.
    while (prevBeat < total) {
        prevBeat += barLength;
        int32_t e = std::max(grid.frameToSample(static_cast<double>(prevBeat)), prevSample + 1);
        setEntry(e - prevSample, barLength);
        prevSample = e;
    }
}

}  // namespace kalderin
