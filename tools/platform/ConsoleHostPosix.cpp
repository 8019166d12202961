// Console and file services of the tool on Linux.
#include "tools/ConsoleHost.h"

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace tool {

namespace {
void (*g_handler)() = nullptr;
void onSignal(int) {
    if (g_handler) g_handler();
}
}  // namespace

// No SA_RESTART flag is set, so a blocking call that SIGINT interrupts fails with EINTR; the
// handler itself runs inside the signal handler.
void onConsoleInterrupt(void (*handler)()) {
    g_handler = handler;
    struct sigaction action{};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

// _exit skips atexit handlers and the flushing of stdio buffers, so output still buffered is lost.
void quitImmediately(int status) { _exit(status); }

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) != 0; }

std::optional<std::string> privateDemoFolder() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; the effective user id ends the name, giving each user a
    // separate folder.
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/kalderin-demo-" + std::to_string(geteuid());
    // A failure here, such as the folder already existing, is ignored; the lstat check below
    // decides.
    mkdir(dir.c_str(), 0700);
    struct stat st{};
    // Only a real folder of ours.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        return std::nullopt;
    }
    return dir;
}

bool isReadableFile(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

}  // namespace tool
