/*
 * Groups per-frame spectral peaks into pitch curves by greedy nearest-pitch matching. For each
 * frame, its peaks are matched against the end points of curves added in up to `depth` earlier
 * frames, nearest frame first. The allowed pitch distance grows with the gap in frames, and any
 * peak left unmatched starts a new curve. The ring `recent` of depth + 1 lists records the points
 * placed in each frame, and the PitchCurveSet owns the curves and their points.
 */
#include "analysis/PeakLinking.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "analysis/CurveFrames.h"
#include "api/StageProgress.h"

namespace kalderin {

namespace {

// Copies the peak's pitch, weight, level and link into a new point tagged with its frame and
// curve.
std::unique_ptr<CurvePoint> makePoint(int32_t frame, PitchCurve* curve, const SpectralPeak& peak) {
    auto point = std::make_unique<CurvePoint>();
    point->frame = frame;
    point->curve = curve;
    point->pitch = peak.pitch;
    point->weight = peak.weight;
    point->level = peak.level;
    point->link = peak.link;
    return point;
}

}  // namespace

float curveJumpLimit(double step, double pitchRatePerMs) {
    const float frameMs = static_cast<float>(step * (1000.0 / 22050.0));
    return static_cast<float>(pitchRatePerMs) * frameMs;
}

// Returns the largest float sum of 0.1f steps not above maxDistance. For example, 0.25 gives 0.2,
// and anything below 0.1 (negative included) gives 0.
float linkTolerance(float maxDistance) {
    float tau = 0.0f;
    for (;;) {
        const float next = tau + 0.1f;
        // Also stops on NaN, and where 0.1 no longer changes a huge value.
        if (!(next <= maxDistance) || next == tau) return tau;
        tau = next;
    }
}

void linkPeaks(const PeakFrames& peaks, double pitchRatePerMs, double lookBackMs, PitchCurveSet& curves) {
    curves.clear();
    curves.step = peaks.step;
    const int32_t frames = peaks.frameCount();
    // The look-back in frames is at least 1 and at most the frame count, or 1 when there are no
    // frames.
    const int32_t depth = std::max(1, std::min(framesForMs(lookBackMs, peaks.step), std::max(frames, 1)));
    const float jumpLimit = curveJumpLimit(peaks.step, pitchRatePerMs);

    // The tolerance ladder only sets how far a match may reach at each look-back.
    std::vector<float> tolerance(static_cast<size_t>(depth));
    // Entry n serves a gap of n + 1 frames, so older ends may be matched from further away.
    for (int32_t n = 0; n < depth; ++n)
        tolerance[static_cast<size_t>(n)] = linkTolerance(static_cast<float>(n + 1) * jumpLimit);

    struct Pair {
        float distance;
        int32_t peak;
        int32_t point;
    };
    std::vector<Pair> pairs;
    std::vector<char> peakTaken, pointTaken;
    // Points started or extended in each of the last `depth` frames, plus the current one.
    std::vector<std::vector<CurvePoint*>> recent(static_cast<size_t>(depth) + 1);
    const int32_t totalPeaks = static_cast<int32_t>(peaks.peaks.size());

    StageProgress progress(frames);
    for (int32_t i = 0; i < frames; ++i) {
        // Keeps both bounds inside the peak array with last >= first, so count is never negative.
        // The last frame runs to the end of the peaks.
        const int32_t first = std::clamp(peaks.frameStart[static_cast<size_t>(i)], 0, totalPeaks);
        const int32_t last =
            i + 1 < frames ? std::clamp(peaks.frameStart[static_cast<size_t>(i) + 1], first, totalPeaks) : totalPeaks;
        const int32_t count = last - first;
        peakTaken.assign(static_cast<size_t>(count), 0);
        // This slot last held frame i - depth - 1, which lies beyond the look-back, so it can be
        // reused.
        std::vector<CurvePoint*>& current = recent[static_cast<size_t>(i) % recent.size()];
        current.clear();

        // The previous frame comes first, so a peak taken at a short gap is not offered to older
        // ends.
        for (int32_t n = 0; n < depth && i - 1 - n >= 0; ++n) {
            const std::vector<CurvePoint*>& ends = recent[static_cast<size_t>(i - 1 - n) % recent.size()];
            const float tau = tolerance[static_cast<size_t>(n)];
            pairs.clear();
            for (int32_t p = 0; p < count; ++p) {
                if (peakTaken[static_cast<size_t>(p)]) continue;
                const float pitch = peaks.peaks[static_cast<size_t>(first + p)].pitch;
                for (size_t q = 0; q < ends.size(); ++q) {
                    const CurvePoint* end = ends[q];
                    // This also skips curves already extended in this frame, so each curve gains
                    // at most one point per frame.
                    if (end != end->curve->points.back().get()) continue;  // extended since
                    const float d = std::fabs(pitch - end->pitch);
                    if (d <= tau) pairs.push_back({d, p, static_cast<int32_t>(q)});
                }
            }
            if (pairs.empty()) continue;
            // The globally closest pair is linked first; among equal distances the earlier
            // peak, then the earlier point. Sorting on (distance, peak, point) gives that order.
            std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
                if (a.distance != b.distance) return a.distance < b.distance;
                if (a.peak != b.peak) return a.peak < b.peak;
                return a.point < b.point;
            });
            pointTaken.assign(ends.size(), 0);
            for (const Pair& pair : pairs) {
                // Each peak and each end point is used at most once, in order of increasing
                // distance.
                if (peakTaken[static_cast<size_t>(pair.peak)] || pointTaken[static_cast<size_t>(pair.point)]) continue;
                peakTaken[static_cast<size_t>(pair.peak)] = 1;
                pointTaken[static_cast<size_t>(pair.point)] = 1;
                PitchCurve* curve = ends[static_cast<size_t>(pair.point)]->curve;
                curve->points.push_back(makePoint(i, curve, peaks.peaks[static_cast<size_t>(first + pair.peak)]));
                // Moves the curve's end frame to i + 1 and keeps its start.
                curves.setSpan(curve, curve->startFrame, i + 1);
                current.push_back(curve->points.back().get());
            }
        }

        // Each leftover peak starts a curve spanning this frame only.
        for (int32_t p = 0; p < count; ++p) {
            if (peakTaken[static_cast<size_t>(p)]) continue;
            PitchCurve* curve = curves.addCurve(i, i + 1);
            curve->points.push_back(makePoint(i, curve, peaks.peaks[static_cast<size_t>(first + p)]));
            current.push_back(curve->points.back().get());
        }
        progress.step(i + 1);
    }
}

}  // namespace kalderin
