/*
 * Runs a shell command through popen and collects its standard output to end of stream; it also
 * builds the quoted command line for the tool.
 */
#include "tests/support/posix/CommandOutput.h"

#include <sys/wait.h>

#include <cstdio>

#include "tests/support/posix/ToolProcess.h"

namespace testsupport {

CommandOutput runCommand(const std::string& command) {
    CommandOutput run;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    const int status = pclose(pipe);
    // A command ended by a signal reports -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Single quotes keep a tool path with spaces as one word.
std::string toolCommand(const std::string& arguments) { return "'" + toolPath() + "' " + arguments; }

}  // namespace testsupport
