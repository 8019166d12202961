// Collects the lines that this process writes with OutputDebugStringA, by acting as the
// system's debug-output monitor (the DBWIN buffer and its two events).
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

namespace vantor::host {

class DebugTraceMonitor {
public:
    DebugTraceMonitor();
    ~DebugTraceMonitor();
    DebugTraceMonitor(const DebugTraceMonitor&) = delete;
    DebugTraceMonitor& operator=(const DebugTraceMonitor&) = delete;

    bool active() const { return thread_ != nullptr; }
    // The lines received so far, once there are `count` of them or a second has passed (a
    // writer hands its line over and goes on before the monitor has taken it).
    std::vector<std::string> lines(size_t count);

private:
    static DWORD WINAPI run(LPVOID self);
    HANDLE bufferReady_ = nullptr;
    HANDLE dataReady_ = nullptr;
    HANDLE mapping_ = nullptr;
    const char* view_ = nullptr;
    HANDLE thread_ = nullptr;
    volatile LONG stop_ = 0;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace vantor::host
