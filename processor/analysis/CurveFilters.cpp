/*
 * Removes pitch curves in place, each filter in one or two removeCurvesIf passes. dropShortCurves
 * compares each curve's frame span with a minimum. dropWeakCurves takes the largest peak weight of
 * each frame, its running maximum over a window behind and one ahead, and drops curves with too
 * few points reaching a squared fraction of it. dropDominatedCurves keeps a curve only if enough
 * of its weight lies in points that are the strongest of their frame.
 */
#include "analysis/CurveFilters.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "analysis/CurveFrames.h"

namespace kalderin {

namespace {

// out[j] = max of m[max(j - before, 0) .. min(j + after, n - 1)], in one pass.
void slidingMax(const std::vector<float>& m, int32_t before, int32_t after, std::vector<float>& out,
                std::vector<size_t>& queue) {
    const size_t n = m.size();
    out.assign(n, 0.0f);
    queue.assign(n, 0);
    size_t head = 0, tail = 0;  // queue[head..tail): indices with decreasing values
    size_t next = 0;            // next index to enter the window
    for (size_t j = 0; j < n; ++j) {
        // The right edge only moves forward, so each index enters the queue once and the pass
        // stays linear.
        const size_t right = std::min(n - 1, j + static_cast<size_t>(after));
        while (next <= right) {
            while (tail > head && m[queue[tail - 1]] <= m[next]) --tail;
            queue[tail++] = next++;
        }
        const size_t left = j >= static_cast<size_t>(before) ? j - static_cast<size_t>(before) : 0;
        while (queue[head] < left) ++head;
        out[j] = m[queue[head]];
    }
}

}  // namespace

void dropShortCurves(double minimumMs, PitchCurveSet& curves) {
    const int64_t minimum = framesForMs(minimumMs, curves.step);
    curves.removeCurvesIf([minimum](const PitchCurve& c) {
        // e.g. at a step of 256 samples, 300 ms is 25.8, rounded to 26 frames, so a 25-frame curve
        // is dropped.
        return static_cast<int64_t>(c.endFrame) - c.startFrame < minimum;
    });
}

void dropWeakCurves(double backMs, double backRatio, double forwardMs, double forwardRatio, double countLimitMs,
                    const PeakFrames& peaks, PitchCurveSet& curves) {
    const int32_t frames = peaks.frameCount();
    const int32_t totalPeaks = static_cast<int32_t>(peaks.peaks.size());
    std::vector<float> frameMax(static_cast<size_t>(frames), 0.0f);
    for (int32_t j = 0; j < frames; ++j) {
        // Clamping keeps bad frame starts inside the peak array and makes every frame range
        // non-negative.
        const int32_t first = std::clamp(peaks.frameStart[static_cast<size_t>(j)], 0, totalPeaks);
        const int32_t last =
            j + 1 < frames ? std::clamp(peaks.frameStart[static_cast<size_t>(j) + 1], first, totalPeaks) : totalPeaks;
        // The largest weight of the frame's own peaks; 0 only for a frame without any.
        float m = first < last ? peaks.peaks[static_cast<size_t>(first)].weight : 0.0f;
        for (int32_t k = first + 1; k < last; ++k) m = std::max(m, peaks.peaks[static_cast<size_t>(k)].weight);
        frameMax[static_cast<size_t>(j)] = m;
    }

    // Windows are capped at the frame count; e.g. 200 ms at step 256 is 17 frames.
    const int32_t back = std::clamp(framesForMs(backMs, peaks.step), 0, std::max(frames, 0));
    const int32_t forward = std::clamp(framesForMs(forwardMs, peaks.step), 0, std::max(frames, 0));
    const int64_t limit = framesForMs(countLimitMs, peaks.step);
    std::vector<float> backMax, forwardMax;
    std::vector<size_t> queue;
    slidingMax(frameMax, back, 0, backMax, queue);
    slidingMax(frameMax, 0, forward, forwardMax, queue);
    // Ratios are squared, so 0.04 tests each point against 0.0016 of the local maximum.
    const double backScale = backRatio * backRatio;
    const double forwardScale = forwardRatio * forwardRatio;

    // Points that reach the threshold of their frame; frames without peaks have none.
    auto reaching = [&](const PitchCurve& c, const std::vector<float>& localMax, double scale) {
        int64_t n = 0;
        for (const auto& point : c.points) {
            const double threshold =
                point->frame >= 0 && point->frame < frames ? scale * localMax[static_cast<size_t>(point->frame)] : 0.0;
            if (point->weight >= threshold) ++n;
        }
        return n;
    };
    // A curve stays only if more than `limit` of its points reach the threshold looking back, and
    // again looking forward; e.g. limit 9 needs at least 10 points.
    curves.removeCurvesIf([&](const PitchCurve& c) { return reaching(c, backMax, backScale) <= limit; });
    curves.removeCurvesIf([&](const PitchCurve& c) { return reaching(c, forwardMax, forwardScale) <= limit; });
}

void dropDominatedCurves(PitchCurveSet& curves, double percent) {
    const double ratio = percent * 0.01;
    // The strongest point of every frame, taken before anything is deleted.
    std::vector<std::pair<int32_t, float>> top;
    for (const auto& curve : curves.curves())
        for (const auto& point : curve->points) top.emplace_back(point->frame, point->weight);
    // Sorted by frame, then entries of the same frame merged to their maximum, leaving one entry
    // per frame for binary search.
    std::sort(top.begin(), top.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    size_t out = 0;
    for (size_t k = 0; k < top.size(); ++k) {
        if (out > 0 && top[out - 1].first == top[k].first)
            top[out - 1].second = std::max(top[out - 1].second, top[k].second);
        else
            top[out++] = top[k];
    }
    top.resize(out);
    auto topOf = [&top](int32_t frame) {
        auto it = std::lower_bound(top.begin(), top.end(), frame,
                                   [](const std::pair<int32_t, float>& e, int32_t f) { return e.first < f; });
        // Every frame looked up comes from some curve's points, so it is always in the table.
        return it->second;
    };

    curves.removeCurvesIf([&](const PitchCurve& c) {
        double total = 0.0, dominant = 0.0;
        for (const auto& point : c.points) {
            total += point->weight;
            // A point is dominant only if no point of any curve, as they were before this pass, is
            // stronger in its frame.
            if (point->weight >= topOf(point->frame)) dominant += point->weight;
        }
        // Curves without positive total weight are dropped; e.g. percent 20 keeps a curve with at
        // least a fifth of its weight in dominant points.
        return total <= 0.0 || dominant / total < ratio;
    });
}

}  // namespace kalderin
