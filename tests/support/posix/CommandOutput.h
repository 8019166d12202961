// A shell command run to its end by a test, for its exit code and standard output.
#pragma once

#include <string>

namespace testsupport {

struct CommandOutput {
    int exitCode = -1;  // -1 when it could not start or did not exit normally
    std::string output;
};

CommandOutput runCommand(const std::string& command);

// The shell command line that runs the command-line tool with `arguments`.
std::string toolCommand(const std::string& arguments);

}  // namespace testsupport
