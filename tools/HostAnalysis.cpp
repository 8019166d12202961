#include "tools/HostAnalysis.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <unistd.h>

#include "processor/api/Kalderin.h"

namespace tool {

namespace {

volatile std::sig_atomic_t g_interrupts = 0;

void onInterrupt(int) {
    if (g_interrupts > 0) _exit(130);
    g_interrupts = 1;
    Kalderin_cancel_process();
}

void drawProgress(const std::string& name, int percent) {
    const int width = 30;
    int filled = percent * width / 100;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(width - filled), '-');
    std::string shown = name.size() > 40 ? "..." + name.substr(name.size() - 37) : name;
    std::fprintf(stderr, "\r[%s] %3d%%  %s", bar.c_str(), percent, shown.c_str());
    std::fflush(stderr);
}

}  // namespace

void installInterruptHandler() {
    struct sigaction action{};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

bool interrupted() { return g_interrupts != 0; }

int analyseWithProgress(const std::string& path) {
    std::atomic<bool> done{false};
    int code = -1;
    std::thread worker([&] {
        code = Kalderin_process(path.c_str());
        done = true;
    });
    bool terminal = isatty(STDERR_FILENO) != 0;
    while (!done) {
        // The engine clears a cancel request when an analysis starts, so one that came
        // just before this analysis began is repeated until the analysis sees it.
        if (interrupted()) Kalderin_cancel_process();
        if (terminal) drawProgress(path, Kalderin_process_percents());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    worker.join();
    if (terminal) std::fprintf(stderr, "\r%*s\r", 80, "");
    return code;
}

}  // namespace tool
