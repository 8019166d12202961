// Pitch curves: peaks linked across frames, and the steps that turn them into notes.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/PeakFrames.h"
#include "api/TPtr.h"

namespace kalderin {

class NoteTrack;
class PitchCurve;
class PitchCurveSet;

struct CurvePoint {
    int32_t frame = 0;
    PitchCurve* curve = nullptr;
    float pitch = 0.0f;  // pitch index
    float weight = 0.0f;
    uint8_t level = 0;
    TPtr<PeakLink> link;
};

class PitchCurve {
public:
    int32_t startFrame = 0;  // the curve covers frames [startFrame, endFrame)
    int32_t endFrame = 0;
    std::vector<std::unique_ptr<CurvePoint>> points;  // ordered by frame
    PitchCurveSet* owner = nullptr;

private:
    friend class PitchCurveSet;
    std::multimap<int32_t, PitchCurve*>::iterator startEvent_, endEvent_;
};

class PitchCurveSet {
public:
    virtual ~PitchCurveSet() = default;

    double step = 1.0;  // frame hop in samples at 22050 Hz
    // Owned curves in creation order.
    const std::vector<std::unique_ptr<PitchCurve>>& curves() const { return curves_; }

    // A new empty curve covering [startFrame, endFrame).
    PitchCurve* addCurve(int32_t startFrame, int32_t endFrame);
    // Changes a curve's span and keeps its boundary events in step.
    void setSpan(PitchCurve* curve, int32_t startFrame, int32_t endFrame);
    // Deletes a curve with its points and boundary events.
    void removeCurve(PitchCurve* curve);
    // Deletes every curve for which `pred` is true, keeping the order of the rest.
    template <class Pred>
    void removeCurvesIf(Pred pred);
    void clear();
    // Frame of the last boundary event (0 without curves).
    int32_t frameCount() const { return events_.empty() ? 0 : events_.rbegin()->first; }
    const std::multimap<int32_t, PitchCurve*>& boundaryEvents() const { return events_; }

private:
    std::vector<std::unique_ptr<PitchCurve>> curves_;
    std::multimap<int32_t, PitchCurve*> events_;
};

template <class Pred>
void PitchCurveSet::removeCurvesIf(Pred pred) {
    std::vector<std::unique_ptr<PitchCurve>> kept;
    kept.reserve(curves_.size());
    for (auto& c : curves_) {
        if (pred(*c)) {
            events_.erase(c->startEvent_);
            events_.erase(c->endEvent_);
        } else {
            kept.push_back(std::move(c));
        }
    }
    curves_ = std::move(kept);
}

// The tuning offset of weighted pitches: of the offsets 0, -0.1, 0.1, ... -0.5 (in
// this order; the earlier wins ties) the one whose weighted distance of the shifted
// pitches to whole semitones is smallest. `forEachPoint(visit)` calls
// visit(pitch, weight) for every point, always in the same order.
template <class ForEachPoint>
double tuningOf(ForEachPoint forEachPoint) {
    static const double offsets[10] = {0.0, -0.1, 0.1, -0.2, 0.2, -0.3, 0.3, -0.4, 0.4, -0.5};
    // One walk over the points feeds all ten sums; each sum still adds its terms in
    // point order, but the ten additions of a point need not wait for each other.
    double sums[10] = {};
    forEachPoint([&](float pitch, float weight) {
        for (int k = 0; k < 10; ++k) {
            const double shifted = pitch - offsets[k];
            sums[k] += weight * std::fabs(std::floor(shifted + 0.5) - shifted);
        }
    });
    double best = 0.0;
    double bestSum = 0.0;
    for (int k = 0; k < 10; ++k) {
        if (k == 0 || sums[k] < bestSum) {
            best = offsets[k];
            bestSum = sums[k];
        }
    }
    return best;
}

// Level of a note whose strongest weight is `relative` times the loudest one
// (500 ln, floor -32000), plus `offset`, within -32000..32767; nothing when the
// note would have no velocity.
std::optional<int32_t> noteLevel(double relative, int offset);

// The steps from peaks to notes; each is reused on its own elsewhere.
void linkPeaks(const PeakFrames& peaks, double pitchRatePerMs, double lookBackMs, PitchCurveSet& curves);
double estimateTuning(const PitchCurveSet& curves);
void cutAtSemitones(PitchCurveSet& curves, double mergeGapMs, double tuning);
void dropShortCurves(double minimumMs, PitchCurveSet& curves);
void dropWeakCurves(double backMs, double backRatio, double forwardMs, double forwardRatio, double countLimitMs,
                    const PeakFrames& peaks, PitchCurveSet& curves);
void dropDominatedCurves(PitchCurveSet& curves, double percent);
// Notes for pitch indices lo..hi; levelOffsets has 100 entries indexed by pitch index.
void emitNotes(int lo, int hi, const std::vector<int>& levelOffsets, double tuning, const PitchCurveSet& curves,
               NoteTrack& track);
// The front end's post-processing: all of the above with its fixed parameters.
void buildBassNotes(const PeakFrames& peaks, PitchCurveSet& curves, NoteTrack& track);

}  // namespace kalderin
