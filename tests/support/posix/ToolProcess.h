// The command-line tool started by a test as a child process of its own, with its own
// TMPDIR and its output going to files, so a test can interrupt, kill or wait for it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

// $KALDERIN_TOOL when set, else the `kalderin` beside this test program.
std::string toolPath();

class ToolProcess {
public:
    // An empty `errPath` discards standard error. The TMPDIR folder is made when missing.
    ToolProcess(const std::string& tmpdir, const std::string& outPath, const std::string& errPath,
                const std::vector<std::string>& arguments);
    ~ToolProcess();  // a tool still running is killed and reaped
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    pid_t pid() const { return pid_; }
    // True once the tool has its Ctrl-C handler in place (SigCgt has SIGINT).
    bool catchesInterrupt() const;
    void interrupt() const;
    // Exit status, or -1 when it did not exit normally within the time.
    int wait(std::chrono::seconds limit = std::chrono::seconds(300));
    std::string out() const;
    std::string err() const;

private:
    std::string out_, err_;
    pid_t pid_ = -1;
    bool exited_ = false;
};

}  // namespace testsupport
