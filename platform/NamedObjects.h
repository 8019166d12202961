// Objects that several processes share by name: mutexes and a block of memory, each
// alive while some process holds it; and the event a pending drive request signals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// A mutex shared by name between processes. It belongs to the thread that acquired
// it, which may acquire it again (and must release it as often); a holder that ends
// without releasing it leaves it to the next waiter.
class NamedMutex {
public:
    enum class Wait { Acquired, TimedOut, Failed };
    virtual ~NamedMutex() = default;
    virtual Wait wait(uint32_t milliseconds) = 0;
    virtual void release() = 0;
    // The system's handle for this process's use of the mutex, as a 32-bit value.
    virtual uint32_t handleValue() const = 0;
};

// Opens the mutex of that name, creating it when nobody holds one; null on failure.
std::unique_ptr<NamedMutex> openNamedMutex(const std::string& name);

// A block of memory shared by name between processes, mapped while the object lives.
class SharedMemory {
public:
    virtual ~SharedMemory() = default;
    virtual uint8_t* data() = 0;
    // True when this process created the block (its bytes are then all zero).
    virtual bool created() const = 0;
};

// Maps the block of that name and size, creating it zeroed when nobody holds one;
// null on failure (also when an existing block has another size or is not private
// to this user).
std::unique_ptr<SharedMemory> openSharedMemory(const std::string& name, size_t size);

// An event a request's completion sets; its handle travels inside the request.
class CompletionEvent {
public:
    virtual ~CompletionEvent() = default;
    virtual void* handle() = 0;
    virtual void reset() = 0;
    // True when the event was set within the time.
    virtual bool wait(uint32_t milliseconds) = 0;
};

std::unique_ptr<CompletionEvent> createCompletionEvent();
// Sets the event behind a handle from CompletionEvent::handle.
void setCompletionEvent(void* handle);

namespace detail {
inline std::string& namedObjectPrefix() {
    static std::string prefix;
    return prefix;
}
}  // namespace detail

// Text put before every shared object's name. Tests give each run a prefix of its
// own so that runs side by side never meet; empty otherwise.
inline void setNamedObjectPrefix(std::string prefix) { detail::namedObjectPrefix() = std::move(prefix); }
inline const std::string& namedObjectPrefix() { return detail::namedObjectPrefix(); }

}  // namespace platform
