// Pitch curves: runs of linked spectral peaks across frames, and the set that owns them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "analysis/PeakFrames.h"
#include "api/TPtr.h"

namespace kalderin {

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

}  // namespace kalderin
