// Runs host code against a freshly loaded engine library in a child process, with
// TMPDIR pointing where the test wants: the library reads its index when it loads,
// so every scenario needs a process of its own.
#pragma once

#include <functional>
#include <string>

#include "processor/api/Kalderin.h"

namespace testsupport {

struct EngineApi {
    Kalderin_process_fn process = nullptr;
    Kalderin_get_sequence_fn getSequence = nullptr;
    Kalderin_process_percents_fn percents = nullptr;
    Kalderin_cancel_process_fn cancel = nullptr;
};

// Path of the built engine library (from KALDERIN_LIBRARY, else next to the tests).
std::string engineLibraryPath();

// Loads the library in a child process with TMPDIR = tmpdir, runs `scenario` there and
// returns the text it produced. A crash or load failure comes back as "CHILD FAILED: ...".
std::string runInFreshEngine(const std::string& tmpdir, const std::function<std::string(const EngineApi&)>& scenario);

}  // namespace testsupport
