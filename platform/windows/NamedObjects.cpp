// Named shared objects on Windows: named mutexes, a named file mapping backed by
// the paging file, and events for pending requests.
#ifdef _WIN32

#include "platform/NamedObjects.h"

#include <windows.h>

namespace platform {

namespace {

// Every name the system sees is namedObjectPrefix() followed by the caller's name, so callers pass
// bare names and all objects share one prefix.
std::string systemName(const std::string& name) { return namedObjectPrefix() + name; }

// Owns the mutex handle for its whole life and closes it on destruction, so one object maps to one
// open handle.
class WindowsNamedMutex final : public NamedMutex {
public:
    explicit WindowsNamedMutex(HANDLE handle) : handle_(handle) {}
    ~WindowsNamedMutex() override { CloseHandle(handle_); }
    // WAIT_ABANDONED still hands ownership to this thread (the previous owner ended without
    // releasing), so it counts as Acquired like a plain success; any other result is Failed.
    Wait wait(uint32_t milliseconds) override {
        switch (WaitForSingleObject(handle_, milliseconds)) {
            case WAIT_OBJECT_0:
            case WAIT_ABANDONED: return Wait::Acquired;
            case WAIT_TIMEOUT: return Wait::TimedOut;
            default: return Wait::Failed;
        }
    }
    void release() override { ReleaseMutex(handle_); }
    // The handle's value cut to its low 32 bits, as a number.
    uint32_t handleValue() const override { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle_)); }

private:
    HANDLE handle_;
};

// Owns both the mapping handle and its view; the destructor unmaps the view before closing the
// mapping it came from.
class WindowsSharedMemory final : public SharedMemory {
public:
    WindowsSharedMemory(HANDLE mapping, uint8_t* view, bool created) : mapping_(mapping), view_(view), created_(created) {}
    ~WindowsSharedMemory() override {
        UnmapViewOfFile(view_);
        CloseHandle(mapping_);
    }
    uint8_t* data() override { return view_; }
    // True when the call that opened this object made the mapping, false when the name already
    // existed.
    bool created() const override { return created_; }

private:
    HANDLE mapping_;
    uint8_t* view_;
    bool created_;
};

// Wraps the manual-reset event made by createCompletionEvent, which stays signalled until reset()
// is called.
class WindowsCompletionEvent final : public CompletionEvent {
public:
    explicit WindowsCompletionEvent(HANDLE event) : event_(event) {}
    ~WindowsCompletionEvent() override { CloseHandle(event_); }
    // The raw handle that is handed to setCompletionEvent.
    void* handle() override { return event_; }
    void reset() override { ResetEvent(event_); }
    // Only a signalled event gives true; a timeout or a failed wait both give false.
    bool wait(uint32_t milliseconds) override { return WaitForSingleObject(event_, milliseconds) == WAIT_OBJECT_0; }

private:
    HANDLE event_;
};

}  // namespace

std::unique_ptr<NamedMutex> openNamedMutex(const std::string& name) {
    // Opens the mutex of that name, or creates it if none exists, without taking ownership
    // (FALSE), so the first wait() is what acquires it.
    HANDLE h = CreateMutexA(nullptr, FALSE, systemName(name).c_str());
    if (!h) return nullptr;
    return std::make_unique<WindowsNamedMutex>(h);
}

std::unique_ptr<SharedMemory> openSharedMemory(const std::string& name, size_t size) {
    // INVALID_HANDLE_VALUE backs the mapping by the paging file; a mapping that already has this
    // name is opened rather than made anew.
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(size),
                                        systemName(name).c_str());
    if (!mapping) return nullptr;
    // GetLastError must be read before MapViewOfFile runs, since that call may change it;
    // ERROR_ALREADY_EXISTS means another opener made the mapping first.
    const bool created = GetLastError() != ERROR_ALREADY_EXISTS;
    void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, size);
    // On a failed view the mapping is closed here, because no owner object exists yet to close it.
    if (!view) {
        CloseHandle(mapping);
        return nullptr;
    }
    return std::make_unique<WindowsSharedMemory>(mapping, static_cast<uint8_t*>(view), created);
}

std::unique_ptr<CompletionEvent> createCompletionEvent() {
    // Manual reset (TRUE), starting unsignalled (FALSE), with no name, so only holders of the
    // handle can reach it.
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!event) return nullptr;
    return std::make_unique<WindowsCompletionEvent>(event);
}

// A null handle is ignored.
void setCompletionEvent(void* handle) {
    if (handle) SetEvent(static_cast<HANDLE>(handle));
}

}  // namespace platform

#endif  // _WIN32
