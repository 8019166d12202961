// Runs host code against a freshly loaded engine library in a child process, with
// TMPDIR pointing where the test wants: the library reads its index when it loads,
// so every scenario needs a process of its own.
#pragma once

#include <functional>
#include <string>

#include "tools/EngineLibrary.h"

namespace testsupport {

// The four functions of one loaded library.
using EngineApi = tool::EngineFunctions;

// Path of the built engine library (from KALDERIN_LIBRARY, else next to the tests).
std::string engineLibraryPath();

// Loads the library in a child process with TMPDIR = tmpdir (and the working directory
// workDir, when given), runs `scenario` there and returns the text it produced.
// A crash or load failure comes back as a text starting with kChildFailed.
inline constexpr const char* kChildFailed = "CHILD FAILED: ";
std::string runInFreshEngine(const std::string& tmpdir, const std::function<std::string(const EngineApi&)>& scenario,
                             const std::string& workDir = "");

}  // namespace testsupport
