/*
 * Keeps each curve's span mirrored in the set's boundary-event multimap: addCurve inserts a start
 * and an end event and stores their iterators in the curve, setSpan replaces only the event whose
 * frame changed, and removal goes through removeCurvesIf so a curve's events leave with it.
 */
#include "analysis/PitchCurves.h"

#include <algorithm>

namespace kalderin {

PitchCurve* PitchCurveSet::addCurve(int32_t startFrame, int32_t endFrame) {
    auto curve = std::make_unique<PitchCurve>();
    curve->owner = this;
    curve->startFrame = startFrame;
    curve->endFrame = endFrame;
    // The raw pointer stays valid after the unique_ptr moves into curves_, because the curve
    // object itself does not move.
    PitchCurve* raw = curve.get();
    raw->startEvent_ = events_.emplace(startFrame, raw);
    raw->endEvent_ = events_.emplace(endFrame, raw);
    curves_.push_back(std::move(curve));
    return raw;
}

void PitchCurveSet::setSpan(PitchCurve* curve, int32_t startFrame, int32_t endFrame) {
    if (curve->startFrame != startFrame) {
        events_.erase(curve->startEvent_);
        curve->startEvent_ = events_.emplace(startFrame, curve);
        curve->startFrame = startFrame;
    }
    if (curve->endFrame != endFrame) {
        events_.erase(curve->endEvent_);
        curve->endEvent_ = events_.emplace(endFrame, curve);
        curve->endFrame = endFrame;
    }
}

void PitchCurveSet::removeCurve(PitchCurve* curve) {
    removeCurvesIf([curve](const PitchCurve& c) { return &c == curve; });
}

void PitchCurveSet::clear() {
    curves_.clear();
    events_.clear();
}

}  // namespace kalderin
