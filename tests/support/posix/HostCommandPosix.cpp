/*
 * Runs shell commands quietly, arms a SIGALRM timer for an object's lifetime, and names the
 * engine's per-user folder.
 */
#include "tests/support/HostCommand.h"

#include <unistd.h>

#include <cstdlib>

namespace testsupport {

bool runHostCommand(const std::string& command) {
    return std::system(("{ " + command + "; } >/dev/null 2>&1").c_str()) == 0;
}

Watchdog::Watchdog(unsigned seconds) { alarm(seconds); }
Watchdog::~Watchdog() { alarm(0); }

std::string engineFolderIn(const std::string& temporaryFolder) {
    // For example, effective user 1000 under /tmp gives /tmp/kalderin-1000.
    return temporaryFolder + "/kalderin-" + std::to_string(geteuid());
}

}  // namespace testsupport
