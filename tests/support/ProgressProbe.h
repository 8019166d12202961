// A test fixture for stage loops: keeps the engine's progress and cancel state
// as it found it, and offers a cancel check that records the counter at every
// call and asks to cancel at a chosen call.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "api/ProgressState.h"

namespace testsupport {

class ProgressProbe : public ::testing::Test {
protected:
    void SetUp() override {
        kalderin::ProgressState& e = kalderin::progress();
        savedCounter_ = e.progressCounter.load();
        savedWeight_ = e.stageWeight.load();
        savedCheck_ = e.cancelCheck;
        e.cancelRequested = 0;
        calls().clear();
        cancelAt() = -1;
    }
    void TearDown() override {
        kalderin::ProgressState& e = kalderin::progress();
        e.progressCounter = savedCounter_;
        e.stageWeight = savedWeight_;
        e.cancelCheck = savedCheck_;
        e.cancelRequested = 0;
    }

    // Counter values seen by recordingCheck, one per call.
    static std::vector<int32_t>& calls() {
        static std::vector<int32_t> v;
        return v;
    }
    // The call (counted from 1) at which recordingCheck asks to cancel; -1 never.
    static int& cancelAt() {
        static int n = -1;
        return n;
    }
    static void recordingCheck() {
        calls().push_back(kalderin::progress().progressCounter.load());
        if (static_cast<int>(calls().size()) == cancelAt()) kalderin::progress().cancelRequested = 1;
        kalderin::checkCancel();
    }

private:
    int32_t savedCounter_ = 0, savedWeight_ = 0;
    void (*savedCheck_)() = nullptr;
};

}  // namespace testsupport
