// The debug-output monitor of the test host.
#include "tests/plugin/windows/DebugTraceMonitor.h"

#include <cstring>

namespace vantor::host {

namespace {

// A writer puts its process id in the first DWORD and its text after it, so at most kBufferSize -
// sizeof(DWORD) bytes of text are read.
constexpr DWORD kBufferSize = 4096;  // a process id, then the zero-terminated line

}  // namespace

// Both events are auto-reset, and INVALID_HANDLE_VALUE backs the mapping with the paging file. The
// reader thread starts only when all three objects exist, so active() tells whether any line can
// arrive.
DebugTraceMonitor::DebugTraceMonitor() {
    bufferReady_ = CreateEventA(nullptr, FALSE, FALSE, "DBWIN_BUFFER_READY");
    dataReady_ = CreateEventA(nullptr, FALSE, FALSE, "DBWIN_DATA_READY");
    mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBufferSize, "DBWIN_BUFFER");
    if (mapping_) view_ = static_cast<const char*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, kBufferSize));
    if (bufferReady_ && dataReady_ && view_) thread_ = CreateThread(nullptr, 0, run, this, 0, nullptr);
}

// Stop is set before the join. The thread checks it at least every 50 ms, so the wait ends soon
// after. The handles are closed only after the thread has gone, because it uses them.
DebugTraceMonitor::~DebugTraceMonitor() {
    if (thread_) {
        InterlockedExchange(&stop_, 1);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
    }
    if (view_) UnmapViewOfFile(view_);
    for (HANDLE h : {mapping_, dataReady_, bufferReady_})
        if (h) CloseHandle(h);
}

// Polls every 5 ms under the mutex and returns a copy of the lines. It returns once count lines
// are there or about a second of sleeping has passed, possibly with fewer lines.
std::vector<std::string> DebugTraceMonitor::lines(size_t count) {
    for (int waited = 0;; waited += 5) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (lines_.size() >= count || waited >= 1000) return lines_;
        }
        Sleep(5);
    }
}

// Setting bufferReady tells a writer the buffer is free. It is set again only after the line has
// been copied, so a writer cannot overwrite a line before it is taken. The 50 ms timeout lets the
// loop notice stop_.
DWORD WINAPI DebugTraceMonitor::run(LPVOID parameter) {
    auto* self = static_cast<DebugTraceMonitor*>(parameter);
    SetEvent(self->bufferReady_);
    while (!self->stop_) {
        if (WaitForSingleObject(self->dataReady_, 50) != WAIT_OBJECT_0) continue;
        const char* text = self->view_ + sizeof(DWORD);
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            // strnlen keeps the copy inside the view even if a writer left no terminating zero.
            self->lines_.emplace_back(text, strnlen(text, kBufferSize - sizeof(DWORD)));
        }
        SetEvent(self->bufferReady_);
    }
    return 0;
}

}  // namespace vantor::host
