// Runs this test program once more as a child process, for tests that need a
// second real process: the child runs the given tests with extra environment
// variables, and its standard output comes back.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct ChildResult {
    int exitCode = -1;  // -1 when it could not be run or did not exit normally
    std::string output;
};

ChildResult runThisProgram(const std::string& gtestFilter,
                           const std::vector<std::pair<std::string, std::string>>& environment);

}  // namespace testsupport
