/*
 * Runs one engine analysis on a worker thread while the calling thread draws a progress bar and
 * forwards Ctrl-C as an engine cancel. It also turns the engine's result codes into messages. The
 * interrupt handler and the polling loop share one flag.
 */
#include "tools/HostAnalysis.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "tools/ConsoleHost.h"
#include "tools/EngineLibrary.h"

namespace tool {

namespace {

volatile std::sig_atomic_t g_interrupts = 0;

void onInterrupt() {
    // The first Ctrl-C asks the engine to cancel; a second one ends the process at once with
    // status 130.
    if (g_interrupts > 0) quitImmediately(130);
    g_interrupts = 1;
    engine().cancel();
}

void drawProgress(const std::string& name, int percent) {
    const int width = 30;
    // At 50% the bar fills 15 of its 30 cells; a name longer than 40 characters keeps its last 37
    // after "...", 40 in all.
    int filled = percent * width / 100;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(width - filled), '-');
    std::string shown = name.size() > 40 ? "..." + name.substr(name.size() - 37) : name;
    std::fprintf(stderr, "\r[%s] %3d%%  %s", bar.c_str(), percent, shown.c_str());
    std::fflush(stderr);
}

}  // namespace

const char* describeCode(int code) {
    switch (code) {
        case 0: return "analysed";
        case 1: return "from cache";
        case -2: return "cannot open the file, or it is not valid audio";
        case -3: return "unsupported file type or audio format";
        default: return "analysis failed: no beats, bars or chords could be found, or the file became unreadable";
    }
}

void installInterruptHandler() { onConsoleInterrupt(onInterrupt); }

bool interrupted() { return g_interrupts != 0; }

int analyseWithProgress(const std::string& path) {
    std::atomic<bool> done{false};
    int code = -1;
    std::thread worker([&] {
        code = engine().process(path.c_str());
        done = true;
    });
    bool terminal = standardErrorIsTerminal();
    while (!done) {
        // The engine clears a cancel request when an analysis starts, so one that came
        // just before this analysis began is repeated until the analysis sees it.
        if (interrupted()) engine().cancel();
        if (terminal) drawProgress(path, engine().percents());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    worker.join();
    if (terminal) std::fprintf(stderr, "\r%*s\r", 80, "");
    return code;
}

}  // namespace tool
