/*
 * Runs a batch. The caller's thread starts up to `jobs` worker threads. Each worker claims the
 * next file index from Shared, starts this program as a child with the child option for that file,
 * and stores the parsed report. Every field of Shared is read and written under its mutex. The
 * caller waits on the condition variable, waking at least every 100 ms, to emit results, draw
 * progress and poll for an interrupt. runBatchChild is the child's side and writes one report to
 * standard output.
 */
#include "tools/BatchRun.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "tools/ChildProcess.h"
#include "tools/ChildReport.h"
#include "tools/ConsoleHost.h"
#include "tools/EngineLibrary.h"
#include "tools/HostAnalysis.h"

namespace tool {

namespace {

struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    size_t next = 0;
    bool cancelled = false;
    std::vector<ChildProcess*> running;
    std::vector<std::optional<BatchResult>> results;
    std::deque<size_t> finished;  // indices not yet emitted in completion order
    size_t done = 0;
    std::string current;
};

BatchResult resultOf(const std::string& file, const std::string& output, int status) {
    auto report = parseChildReport(output);
    // A non-zero exit status and output that does not parse both give code -1 with an empty
    // sequence.
    if (status != 0 || !report) return {file, -1, {}};
    return {file, report->code, report->sequence};
}

void work(Shared& shared, const std::vector<std::string>& files, const std::string& self) {
    for (;;) {
        std::unique_ptr<ChildProcess> child;
        size_t index = 0;
        {
            // Started under the lock, so a cancellation either sees the child or stops it being started.
            std::lock_guard<std::mutex> lock(shared.mutex);
            if (shared.cancelled || shared.next >= files.size()) return;
            index = shared.next++;
            child = ChildProcess::start(self, {kBatchChildOption, files[index]});
            // A child that fails to start is not tracked, but its file still gets a result: status
            // stays -1, so the code is -1.
            if (child) shared.running.push_back(child.get());
            shared.current = files[index];
        }
        std::string output;
        int status = -1;
        if (child) {
            // This runs outside the lock, so other workers and the caller keep going during the
            // analysis.
            output = child->readOutput();
            status = child->wait();
        }
        std::lock_guard<std::mutex> lock(shared.mutex);
        // The child is removed under the lock before it is destroyed. After this, the caller's
        // terminate loop can no longer reach it.
        if (child) std::erase(shared.running, child.get());
        // A child ended by the cancellation has no result.
        if (!shared.cancelled) {
            shared.results[index] = resultOf(files[index], output, status);
            shared.finished.push_back(index);
            ++shared.done;
        }
        shared.changed.notify_all();
    }
}

void drawProgress(size_t done, size_t total, const std::string& current) {
    // A 60-character path shows as "..." plus its last 47 characters, 50 in all, which fits the
    // 79-column pad.
    std::string shown = current.size() > 50 ? "..." + current.substr(current.size() - 47) : current;
    std::fprintf(stderr, "\r%-79s", ("[" + std::to_string(done) + "/" + std::to_string(total) + " files] " + shown).c_str());
    std::fflush(stderr);
}

void clearProgress() {
    std::fprintf(stderr, "\r%79s\r", "");
    std::fflush(stderr);
}

}  // namespace

BatchSummary runBatch(const std::vector<std::string>& files, unsigned jobs, BatchOrder order,
                      const std::function<void(const BatchResult&)>& emit) {
    Shared shared;
    shared.results.resize(files.size());
    const std::string self = runningProgramPath();
    const bool terminal = standardErrorIsTerminal();
    std::vector<std::thread> workers;
    // At least one worker when `jobs` is 0, and never more than the files: 8 jobs with 3 files
    // gives 3 workers. With no files there are 0 workers and the loop below ends at once.
    const size_t count = std::min<size_t>(std::max(1u, jobs), files.size());
    for (size_t w = 0; w < count; ++w) workers.emplace_back(work, std::ref(shared), std::cref(files), std::cref(self));

    size_t emittedInOrder = 0;
    std::unique_lock<std::mutex> lock(shared.mutex);
    // Hands out what can go now; the lock is let go while the caller prints.
    auto emitReady = [&](bool all) {
        std::vector<BatchResult> ready;
        if (order == BatchOrder::Completion) {
            for (size_t i : shared.finished) ready.push_back(*shared.results[i]);
            shared.finished.clear();
        } else {
            // Without `all`, this stops at the first unfinished index to keep input order. With
            // `all`, it steps over indices that never got a result because they were cancelled.
            while (emittedInOrder < files.size() && (shared.results[emittedInOrder] || all)) {
                if (shared.results[emittedInOrder]) ready.push_back(*shared.results[emittedInOrder]);
                ++emittedInOrder;
            }
        }
        if (ready.empty()) return;
        lock.unlock();
        if (terminal) clearProgress();
        for (const BatchResult& r : ready) emit(r);
        lock.lock();
    };
    while (shared.done < files.size() && !shared.cancelled) {
        // The timeout makes sure interrupted() is polled even while no worker finishes.
        shared.changed.wait_for(lock, std::chrono::milliseconds(100));
        if (interrupted()) {
            shared.cancelled = true;
            // The lock is held here, so every pointer in `running` is still alive. Workers see
            // `cancelled` and record nothing more.
            for (ChildProcess* child : shared.running) child->terminate();
            break;
        }
        emitReady(false);
        if (terminal && shared.done < files.size()) drawProgress(shared.done, files.size(), shared.current);
    }
    // The lock is released before joining, because workers need the mutex to end their last loop.
    lock.unlock();
    for (auto& worker : workers) worker.join();
    lock.lock();
    if (terminal) clearProgress();
    emitReady(true);
    return {shared.cancelled};
}

int runBatchChild(const std::string& file) {
    ChildReport report;
    report.code = engine().process(file.c_str());
    // Only codes 0 and 1 fetch a sequence. Any other code leaves it empty.
    if (report.code == 0 || report.code == 1) report.sequence = engine().getSequence(file.c_str());
    const std::string text = formatChildReport(report);
    std::fwrite(text.data(), 1, text.size(), stdout);
    // A failed flush makes the child return 1 instead of 0.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

unsigned defaultJobCount() {
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency returns 0 when the count is unknown, and 1 job is used then.
    return cores > 0 ? cores : 1;
}

}  // namespace tool
