// Runs a command of the build machine's shell (sox, lame) from a test, on Linux
// directly and under Wine through the Unix shell, and guards tests that could hang.
#pragma once

#include <string>

namespace testsupport {

// Runs `command` with /bin/sh, output discarded; true when it exits with status 0.
// Under Wine, paths of the form Z:\x\y inside the command are passed as /x/y.
bool runHostCommand(const std::string& command);

// Ends the test program when it lives longer than the given time (a hang is a failure).
class Watchdog {
public:
    explicit Watchdog(unsigned seconds);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    void* timer_ = nullptr;
};

// The engine's private cache folder for a given system temporary folder.
std::string engineFolderIn(const std::string& temporaryFolder);

}  // namespace testsupport
