/*
 * Splits each pitch curve into pieces of one semitone. Points are grouped into runs of equal
 * rounded pitch minus tuning, each measured in frames up to the next run's first point or the
 * curve end; the longest unhandled run then absorbs at most one same-semitone run on each side
 * reached within the gap, and every run after the first is finally moved into a new curve. New
 * curves are appended past originalCount, so they are not cut again.
 */
#include "analysis/SemitoneCuts.h"

#include <cstddef>
#include <vector>

#include "analysis/CurveFrames.h"
#include "maths/Rounding.h"

namespace kalderin {

void cutAtSemitones(PitchCurveSet& curves, double mergeGapMs, double tuning) {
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
            // With tuning 0, a pitch of 60.5 gives semitone 61 and 60.25 gives 60, since nearest
            // rounds halves upward.
            const double semitone = nearest(points[k]->pitch - tuning);
            if (runs.empty() || runs.back().semitone != semitone) {
                if (!runs.empty()) runs.back().end = k;
                runs.push_back({k, points.size(), 0, semitone, true});
            }
        }
        for (size_t r = 0; r < runs.size(); ++r) {
            const int64_t from = points[runs[r].first]->frame;
            const int64_t to = r + 1 < runs.size() ? points[runs[r + 1].first]->frame : curve->endFrame;
            // A run's length counts frames from its first point to the next run's first point, so
            // gaps between points count toward the earlier run.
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
                // A run is still reachable while the lengths passed before it total at most gap:
                // with gap 5, runs of 10, 3 and 4 frames on semitones 40, 41, 40 merge into one
                // run of 17.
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
            // Each pass deactivates one run and runs never grow in number, so the loop ends after
            // at most the initial count of passes.
            runs[best].active = false;
        }

        // Split off the runs from the last one backwards.
        for (size_t r = runs.size(); r-- > 1;) {
            const size_t k = runs[r].first;
            const int32_t cutFrame = points[k]->frame;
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

}  // namespace kalderin
