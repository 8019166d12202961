// A child process of the tool whose standard output comes back to it, per operating
// system; the batch mode runs each file's analysis in one of these.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tool {

class ChildProcess {
public:
    // Starts `program` with `arguments` (not counting the program's own name), its
    // standard output into a pipe and its standard error shared with the tool. The
    // child ends with the tool: it never outlives it. Null when it cannot be started.
    static std::unique_ptr<ChildProcess> start(const std::string& program, const std::vector<std::string>& arguments);
    // Ends the child when it still runs, and waits for it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads standard output until the child closes it.
    std::string readOutput();
    // Waits for the child to end: its exit status, or -1 when it was ended otherwise.
    int wait();
    // Ends the child at once; may be called from another thread while read or wait runs.
    void terminate();

    struct System;  // the system's handles

private:
    explicit ChildProcess(std::unique_ptr<System> system);
    std::unique_ptr<System> system_;
};

// The running program's own file, for starting it again.
std::string runningProgramPath();

}  // namespace tool
