// The stage-loop progress rule: counter = base + weight * done / steps, then the cancel check.
#include "api/StageProgress.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kalderin {
namespace {

// Saves the stage weight and cancel callback of the shared progress state and installs
// checkCancel, so each test can set its own counter and weight; TearDown puts both back.
class StageProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        ProgressState& e = progress();
        savedWeight_ = e.stageWeight;
        savedCheck_ = e.cancelCheck;
        e.cancelRequested = 0;
        e.cancelCheck = &checkCancel;
    }
    void TearDown() override {
        ProgressState& e = progress();
        e.stageWeight = savedWeight_;
        e.cancelCheck = savedCheck_;
        // The counter and the cancel flag go back to zero rather than to saved values, because
        // SetUp never saved them and every test sets the counter itself.
        e.progressCounter = 0;
        e.cancelRequested = 0;
    }

private:
    int32_t savedWeight_ = 100;
    void (*savedCheck_)() = nullptr;
};

TEST_F(StageProgressTest, MovesFromTheBaseByTheWeightTruncating) {
    progress().progressCounter = 100;
    progress().stageWeight = 50;
    // The counter is set before construction because the base comes from it then: the later steps
    // still add to 100, not to the counter the previous step wrote.
    StageProgress p(3);
    const std::pair<int64_t, int32_t> steps[] = {{1, 116}, {2, 133}, {3, 150}};  // 50/3 = 16, 100/3 = 33
    for (auto [done, counter] : steps) {
        p.step(done);
        EXPECT_EQ(progress().progressCounter, counter) << done;
    }
}

TEST_F(StageProgressTest, LongLoopsDoNotOverflow) {
    progress().progressCounter = 0;
    progress().stageWeight = 100;
    const int64_t steps = 80'000'000;  // about an hour of samples: weight * steps exceeds 32 bits
    StageProgress p(steps);
    // Halfway: 100 * 40,000,000 / 80,000,000 = 50, but the product 100 * 80,000,000 =
    // 8,000,000,000 is far past INT32_MAX (2,147,483,647).
    p.step(steps / 2);
    EXPECT_EQ(progress().progressCounter, 50);
    p.step(steps);
    EXPECT_EQ(progress().progressCounter, 100);
}

TEST_F(StageProgressTest, EveryStepGivesTheHostAChanceToCancel) {
    progress().progressCounter = 0;
    progress().stageWeight = 100;
    StageProgress p(10);
    EXPECT_NO_THROW(p.step(1));
    progress().cancelRequested = 1;
    // The cancel flag set on the line above makes the callback throw inside step, so this step
    // fails where step 1 did not.
    EXPECT_THROW(p.step(2), std::runtime_error);
    // 100 * 2 / 10 = 20, written before the callback throws.
    EXPECT_EQ(progress().progressCounter, 20) << "the counter is set before the check";
}

}  // namespace
}  // namespace kalderin
