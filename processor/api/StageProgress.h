// Progress of one stage loop: moves the shared counter from its value at loop
// start by the stage weight, and gives the host a chance to cancel after each step.
#pragma once

#include <cstdint>

#include "api/ProgressState.h"

namespace kalderin {

class StageProgress {
public:
    // `steps` is the number of steps the loop will report (its total).
    explicit StageProgress(int64_t steps)
        : base_(progress().progressCounter.load(std::memory_order_relaxed)), steps_(steps) {}

    // After step `done` of the loop: counter = base + weight * done / steps, then
    // the cancel check. The product is formed in 64 bits so long files cannot overflow it.
    void step(int64_t done) const {
        ProgressState& e = progress();
        int64_t weight = e.stageWeight.load(std::memory_order_relaxed);
        int64_t add = steps_ > 0 ? weight * done / steps_ : 0;
        e.progressCounter.store(static_cast<int32_t>(base_ + add), std::memory_order_relaxed);
        if (e.cancelCheck) e.cancelCheck();
    }

private:
    int32_t base_;
    int64_t steps_;
};

}  // namespace kalderin
