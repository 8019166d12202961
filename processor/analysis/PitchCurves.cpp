// From spectral peaks to notes: linking peaks into pitch curves, the tuning offset,
// cutting curves at semitone changes, the strength filters and the notes themselves.
#include "analysis/PitchCurves.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/LinkTolerance.h"
#include "analysis/NoteTrack.h"
#include "api/StageProgress.h"

namespace kalderin {

namespace {

// Rounds halves toward positive infinity: 2.5 gives 3 and -2.5 gives -2.
double nearest(double v) { return std::floor(v + 0.5); }

// A double made into an int32, saturating (and 0 for NaN) so bad input cannot overflow.
int32_t toInt32(double v) {
    // NaN is the only value that compares unequal to itself.
    if (!(v == v)) return 0;
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

// Frames (of `step` samples at 22050 Hz) in a duration of `ms` milliseconds.
int32_t framesForMs(double ms, double step) { return toInt32(nearest(ms * 22050.0 / (step * 1000.0))); }

// out[j] = max of m[max(j - before, 0) .. min(j + after, n - 1)], in one pass.
void slidingMax(const std::vector<float>& m, int32_t before, int32_t after, std::vector<float>& out,
                std::vector<size_t>& queue) {
    const size_t n = m.size();
    out.assign(n, 0.0f);
    queue.assign(n, 0);
    size_t head = 0, tail = 0;  // queue[head..tail): indices with decreasing values
    size_t next = 0;            // next index to enter the window
    for (size_t j = 0; j < n; ++j) {
        // Indices up to j + after enter once each, and popping tail entries that are not larger
        // keeps the queue's values strictly decreasing, so the pass is linear. For m = 1, 3, 2
        // with before 1 and after 0, out is 1, 3, 3.
        const size_t right = std::min(n - 1, j + static_cast<size_t>(after));
        while (next <= right) {
            while (tail > head && m[queue[tail - 1]] <= m[next]) --tail;
            queue[tail++] = next++;
        }
        const size_t left = j >= static_cast<size_t>(before) ? j - static_cast<size_t>(before) : 0;
        while (queue[head] < left) ++head;
        // Expired indices have left the front, so the front holds the window maximum; the queue
        // cannot be empty because j itself, or a later index, is inside the window.
        out[j] = m[queue[head]];
    }
}

// The new point copies the peak's pitch, weight, level and link; the caller owns it and must push
// it into the curve's points.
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

void linkPeaks(const PeakFrames& peaks, double pitchRatePerMs, double lookBackMs, PitchCurveSet& curves) {
    // Earlier curves are discarded, and the set takes the frame hop of the peaks.
    curves.clear();
    curves.step = peaks.step;
    const int32_t frames = peaks.frameCount();
    // Look-back depth in frames, kept between 1 and the frame count; with 441-sample (20 ms)
    // frames, 20 ms gives 20 × 22050 / 441000 = 1, so only the previous frame is searched.
    const int32_t depth = std::max(1, std::min(framesForMs(lookBackMs, peaks.step), std::max(frames, 1)));
    const float jumpLimit = curveJumpLimit(peaks.step, pitchRatePerMs);

    // The tolerance ladder only sets how far a match may reach at each look-back.
    std::vector<float> tolerance(static_cast<size_t>(depth));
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
        const int32_t first = std::clamp(peaks.frameStart[static_cast<size_t>(i)], 0, totalPeaks);
        const int32_t last =
            i + 1 < frames ? std::clamp(peaks.frameStart[static_cast<size_t>(i) + 1], first, totalPeaks) : totalPeaks;
        const int32_t count = last - first;
        peakTaken.assign(static_cast<size_t>(count), 0);
        std::vector<CurvePoint*>& current = recent[static_cast<size_t>(i) % recent.size()];
        current.clear();

        // Gaps are tried nearest first, so a peak that matches an end one frame back is taken
        // before any older end is considered.
        for (int32_t n = 0; n < depth && i - 1 - n >= 0; ++n) {
            const std::vector<CurvePoint*>& ends = recent[static_cast<size_t>(i - 1 - n) % recent.size()];
            const float tau = tolerance[static_cast<size_t>(n)];
            pairs.clear();
            for (int32_t p = 0; p < count; ++p) {
                if (peakTaken[static_cast<size_t>(p)]) continue;
                const float pitch = peaks.peaks[static_cast<size_t>(first + p)].pitch;
                for (size_t q = 0; q < ends.size(); ++q) {
                    const CurvePoint* end = ends[q];
                    if (end != end->curve->points.back().get()) continue;  // extended since
                    const float d = std::fabs(pitch - end->pitch);
                    // The test is inclusive, so a tolerance of 0 still links exactly equal
                    // pitches.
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
            // Each end may take one peak per look-back step, while peakTaken persists across steps
            // so a peak links to at most one curve.
            pointTaken.assign(ends.size(), 0);
            for (const Pair& pair : pairs) {
                if (peakTaken[static_cast<size_t>(pair.peak)] || pointTaken[static_cast<size_t>(pair.point)]) continue;
                peakTaken[static_cast<size_t>(pair.peak)] = 1;
                pointTaken[static_cast<size_t>(pair.point)] = 1;
                PitchCurve* curve = ends[static_cast<size_t>(pair.point)]->curve;
                curve->points.push_back(makePoint(i, curve, peaks.peaks[static_cast<size_t>(first + pair.peak)]));
                // The end becomes i + 1 because spans are half-open; frames skipped by a longer
                // gap stay inside the span without points.
                curves.setSpan(curve, curve->startFrame, i + 1);
                // Recording the new last point lets later frames extend this curve from frame i.
                current.push_back(curve->points.back().get());
            }
        }

        // Peaks left unmatched at every gap start one-point curves covering [i, i + 1).
        for (int32_t p = 0; p < count; ++p) {
            if (peakTaken[static_cast<size_t>(p)]) continue;
            PitchCurve* curve = curves.addCurve(i, i + 1);
            curve->points.push_back(makePoint(i, curve, peaks.peaks[static_cast<size_t>(first + p)]));
            current.push_back(curve->points.back().get());
        }
        progress.step(i + 1);
    }
}

double estimateTuning(const PitchCurveSet& curves) {
    // Every point's pitch and weight reach tuningOf through the visitor, in curve order.
    return tuningOf([&](auto visit) {
        for (const auto& curve : curves.curves())
            for (const auto& point : curve->points) visit(point->pitch, point->weight);
    });
}

std::optional<int32_t> noteLevel(double relative, int offset) {
    // Relative strengths below e^-64, including 0 where the logarithm would fail, take the floor
    // -32000; otherwise 500 ln(relative) is rounded, so 0.5 gives -347 and 1 gives 0.
    int64_t level = relative < std::exp(-64.0) ? -32000 : static_cast<int64_t>(nearest(500.0 * std::log(relative)));
    level = std::clamp<int64_t>(level + offset, -32000, 32767);
    // After the offset and clamp, a level is dropped when 120 e^(level/1000) rounds to 0, which
    // holds for -5481 and below but not for -5480.
    if (nearest(120.0 * std::exp(static_cast<double>(level) / 1000.0)) == 0.0) return std::nullopt;
    return static_cast<int32_t>(level);
}

void cutAtSemitones(PitchCurveSet& curves, double mergeGapMs, double tuning) {
    // The merge gap in frames; with 441-sample frames, 100 ms gives 5.
    const int64_t gap = framesForMs(mergeGapMs, curves.step);

    struct Run {
        size_t first;  // index of the run's first point
        size_t end;    // one past its last point
        int64_t length;
        double semitone;
        bool active;
    };
    std::vector<Run> runs;

    const size_t originalCount = curves.curves().size();
    for (size_t c = 0; c < originalCount; ++c) {
        PitchCurve* curve = curves.curves()[c].get();
        auto& points = curve->points;
        if (points.empty()) continue;

        runs.clear();
        for (size_t k = 0; k < points.size(); ++k) {
            const double semitone = nearest(points[k]->pitch - tuning);
            if (runs.empty() || runs.back().semitone != semitone) {
                if (!runs.empty()) runs.back().end = k;
                runs.push_back({k, points.size(), 0, semitone, true});
            }
        }
        for (size_t r = 0; r < runs.size(); ++r) {
            const int64_t from = points[runs[r].first]->frame;
            const int64_t to = r + 1 < runs.size() ? points[runs[r + 1].first]->frame : curve->endFrame;
            runs[r].length = to - from;
        }

        for (;;) {
            size_t best = runs.size();
            for (size_t r = 0; r < runs.size(); ++r)
                if (runs[r].active && (best == runs.size() || runs[r].length > runs[best].length)) best = r;
            if (best == runs.size()) break;

            // Absorb a later run of the same semitone when the runs between are short.
            int64_t passed = 0;
            for (size_t r = best + 1; r < runs.size(); ++r) {
                // Checked before the run itself, so a same-semitone run is reached only if the
                // lengths passed before it sum to at most gap; the runs in between are absorbed
                // into best.
                if (passed > gap) break;
                if (runs[r].semitone == runs[best].semitone) {
                    runs[best].length += passed + runs[r].length;
                    runs[best].end = runs[r].end;
                    runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(best) + 1,
                               runs.begin() + static_cast<std::ptrdiff_t>(r) + 1);
                    break;
                }
                passed += runs[r].length;
            }
            // The same backwards.
            passed = 0;
            for (size_t r = best; r-- > 0;) {
                if (passed > gap) break;
                if (runs[r].semitone == runs[best].semitone) {
                    runs[best].length += passed + runs[r].length;
                    runs[best].first = runs[r].first;
                    runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(r),
                               runs.begin() + static_cast<std::ptrdiff_t>(best));
                    best = r;
                    break;
                }
                passed += runs[r].length;
            }
            runs[best].active = false;
        }

        // Split off the runs from the last one backwards.
        for (size_t r = runs.size(); r-- > 1;) {
            const size_t k = runs[r].first;
            const int32_t cutFrame = points[k]->frame;
            // Cutting from the back means each piece takes the tail from run r's first point to
            // the curve's current end, and the curve then shrinks to end at the cut frame.
            PitchCurve* piece = curves.addCurve(cutFrame, curve->endFrame);
            piece->points.reserve(points.size() - k);
            for (size_t m = k; m < points.size(); ++m) {
                points[m]->curve = piece;
                piece->points.push_back(std::move(points[m]));
            }
            points.resize(k);
            curves.setSpan(curve, curve->startFrame, cutFrame);
        }
    }
}

void dropShortCurves(double minimumMs, PitchCurveSet& curves) {
    // Curves spanning fewer than minimum frames go (300 ms is 15 frames of 441 samples); the
    // 64-bit subtraction cannot overflow.
    const int64_t minimum = framesForMs(minimumMs, curves.step);
    curves.removeCurvesIf([minimum](const PitchCurve& c) {
        return static_cast<int64_t>(c.endFrame) - c.startFrame < minimum;
    });
}

// A point reaches its frame when its weight is at least ratio squared times the largest peak
// weight of all peaks in the window behind or ahead; a curve is removed unless more than limit
// points reach, tested backwards first and then, on the survivors, forwards.
void dropWeakCurves(double backMs, double backRatio, double forwardMs, double forwardRatio, double countLimitMs,
                    const PeakFrames& peaks, PitchCurveSet& curves) {
    const int32_t frames = peaks.frameCount();
    const int32_t totalPeaks = static_cast<int32_t>(peaks.peaks.size());
    std::vector<float> frameMax(static_cast<size_t>(frames), 0.0f);
    for (int32_t j = 0; j < frames; ++j) {
        const int32_t first = std::clamp(peaks.frameStart[static_cast<size_t>(j)], 0, totalPeaks);
        const int32_t last =
            j + 1 < frames ? std::clamp(peaks.frameStart[static_cast<size_t>(j) + 1], first, totalPeaks) : totalPeaks;
        // The largest weight of the frame's own peaks; 0 only for a frame without any.
        float m = first < last ? peaks.peaks[static_cast<size_t>(first)].weight : 0.0f;
        for (int32_t k = first + 1; k < last; ++k) m = std::max(m, peaks.peaks[static_cast<size_t>(k)].weight);
        frameMax[static_cast<size_t>(j)] = m;
    }

    // Windows are clamped to [0, frames] so the size casts in slidingMax stay in range.
    const int32_t back = std::clamp(framesForMs(backMs, peaks.step), 0, std::max(frames, 0));
    const int32_t forward = std::clamp(framesForMs(forwardMs, peaks.step), 0, std::max(frames, 0));
    const int64_t limit = framesForMs(countLimitMs, peaks.step);
    std::vector<float> backMax, forwardMax;
    std::vector<size_t> queue;
    slidingMax(frameMax, back, 0, backMax, queue);
    slidingMax(frameMax, 0, forward, forwardMax, queue);
    // A ratio of 0.04 gives a scale of 0.0016, so against a local maximum of 1000 a point needs
    // weight 1.6.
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
    // With 441-sample frames a limit of 100 ms is 5, so a curve needs at least 6 reaching points
    // to stay.
    curves.removeCurvesIf([&](const PitchCurve& c) { return reaching(c, backMax, backScale) <= limit; });
    curves.removeCurvesIf([&](const PitchCurve& c) { return reaching(c, forwardMax, forwardScale) <= limit; });
}

void dropDominatedCurves(PitchCurveSet& curves, double percent) {
    const double ratio = percent * 0.01;
    // The strongest point of every frame, taken before anything is deleted.
    std::vector<std::pair<int32_t, float>> top;
    for (const auto& curve : curves.curves())
        for (const auto& point : curve->points) top.emplace_back(point->frame, point->weight);
    // Sorting by frame brings equal frames together; the merge loop then keeps one entry per
    // frame, holding its largest weight, in place.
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
        // Every queried frame came from the same points, so lower_bound lands on that frame's own
        // entry and never at end().
        return it->second;
    };

    curves.removeCurvesIf([&](const PitchCurve& c) {
        double total = 0.0, dominant = 0.0;
        for (const auto& point : c.points) {
            total += point->weight;
            if (point->weight >= topOf(point->frame)) dominant += point->weight;
        }
        // A curve stays when its points that match their frame's top weight carry at least ratio
        // of its weight: at 20 percent, weights 5 (top), 10 and 5 give 5/20 = 0.25, so it stays.
        // Curves with no positive total go.
        return total <= 0.0 || dominant / total < ratio;
    });
}

void emitNotes(int lo, int hi, const std::vector<int>& levelOffsets, double tuning, const PitchCurveSet& curves,
               NoteTrack& track) {
    float loudest = 0.0f;
    for (const auto& curve : curves.curves())
        for (const auto& point : curve->points) loudest = std::max(loudest, point->weight);
    // loudest is the largest point weight over every curve; when none is positive no notes are
    // emitted.
    if (!(loudest > 0.0f)) return;

    for (const auto& curve : curves.curves()) {
        float strongest = 0.0f;
        double weighted = 0.0, total = 0.0;
        for (const auto& point : curve->points) {
            strongest = std::max(strongest, point->weight);
            const double w = point->weight + 1e-100;  // curves of zero weight still have a mean
            weighted += w * point->pitch;
            total += w;
        }
        // Curves without a positive weight are skipped, so the mean below rests on real weights.
        if (!(strongest > 0.0f)) continue;
        // Weighted mean pitch minus tuning, rounded: pitches 10.25 and 10.75 with weights 1 and 3
        // give mean 10.625 and note 11 at tuning 0; the negated range test below also rejects NaN.
        const double note = nearest(weighted / total - tuning);
        if (!(note >= lo && note <= hi)) continue;
        const int32_t pitch = static_cast<int32_t>(note);

        // Offsets are indexed by note; notes beyond the vector use 0.
        const int offset = pitch >= 0 && static_cast<size_t>(pitch) < levelOffsets.size()
                               ? levelOffsets[static_cast<size_t>(pitch)]
                               : 0;
        const std::optional<int32_t> level = noteLevel(static_cast<double>(strongest) / loudest, offset);
        if (!level) continue;

        // Frame boundaries times the hop give rounded sample positions at 22050 Hz, and every note
        // is at least one sample long.
        const int32_t start = toInt32(nearest(curve->startFrame * curves.step));
        int32_t end = toInt32(nearest(curve->endFrame * curves.step));
        if (end <= start) end = start + 1;
        track.addNote(start, end, pitch, *level, 0, 1, 1);
    }
}

void buildBassNotes(const PeakFrames& peaks, PitchCurveSet& curves, NoteTrack& track) {
    // Each stage works on the survivors of the one before; the tuning comes from the linked curves
    // before they are cut, and the three weak-curve passes use ever wider windows with smaller
    // ratios.
    linkPeaks(peaks, 0.04, 20.0, curves);
    const double tuning = estimateTuning(curves);
    cutAtSemitones(curves, 100.0, tuning);
    dropShortCurves(300.0, curves);
    dropWeakCurves(200.0, 0.04, 200.0, 0.04, 100.0, peaks, curves);
    dropWeakCurves(3000.0, 0.02, 5000.0, 0.02, 100.0, peaks, curves);
    dropWeakCurves(10000.0, 0.001, 10000.0, 0.001, 100.0, peaks, curves);
    dropDominatedCurves(curves, 20.0);
    // Bass notes from about 30 Hz (pitch index 0) to about 150 Hz (29), no level offsets.
    static const std::vector<int> noLevelOffsets(100, 0);
    // emitNotes reads offsets only for notes 0 to 29, which the 100 zeros cover.
    emitNotes(0, 29, noLevelOffsets, tuning, curves, track);
}

}  // namespace kalderin
