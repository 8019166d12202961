// Named shared objects on POSIX: each is a POSIX shared-memory object of the user
// (mode 0600, owner checked); a mutex is a process-shared, robust, recursive lock
// inside one. Every process holding an object keeps a shared file lock on it, and
// the last one to let go removes the name, so objects live as long as a user has
// them, as named objects do elsewhere.
#include "platform/NamedObjects.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

std::string systemName(const std::string& name) { return "/" + namedObjectPrefix() + name; }

bool lockFile(int fd, int operation) {
    while (flock(fd, operation) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// True while `fd` is still the object that the name refers to.
bool stillNamed(int fd, const std::string& name) {
    const int other = shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (other < 0) return false;
    struct stat a{}, b{};
    const bool same = fstat(fd, &a) == 0 && fstat(other, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    close(other);
    return same;
}

bool privateToUser(int fd) {
    struct stat st{};
    return fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

off_t objectSize(int fd) {
    struct stat st{};
    return fstat(fd, &st) == 0 ? st.st_size : -1;
}

// One process's hold on a named object: the descriptor with its shared lock.
class ObjectHold {
public:
    ObjectHold(int fd, std::string name, bool created) : fd_(fd), name_(std::move(name)), created_(created) {}
    ~ObjectHold() {
        // Whoever can lock the object alone is its last user and takes the name away.
        if (flock(fd_, LOCK_EX | LOCK_NB) == 0 && stillNamed(fd_, name_)) shm_unlink(name_.c_str());
        close(fd_);
    }
    ObjectHold(const ObjectHold&) = delete;
    ObjectHold& operator=(const ObjectHold&) = delete;
    int fd() const { return fd_; }
    bool created() const { return created_; }
    const std::string& name() const { return name_; }
    // Gives up an object nobody else holds (left half made by a process that ended).
    bool removeIfAlone() {
        if (flock(fd_, LOCK_EX | LOCK_NB) != 0) return false;
        if (stillNamed(fd_, name_)) shm_unlink(name_.c_str());
        return true;
    }

private:
    int fd_;
    std::string name_;
    bool created_;
};

// Opens the named object, creating it (sized, zeroed, 0600) when it does not exist.
std::unique_ptr<ObjectHold> holdObject(const std::string& name, size_t size) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        bool created = true;
        int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno != EEXIST) return nullptr;
            created = false;
            fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
            if (fd < 0) {
                if (errno == ENOENT) continue;  // its last user just removed it
                return nullptr;
            }
        }
        if (!lockFile(fd, LOCK_SH)) {
            close(fd);
            return nullptr;
        }
        // Between our open and our lock the last user may have removed the name.
        if (!stillNamed(fd, name)) {
            close(fd);
            continue;
        }
        if (!created && !privateToUser(fd)) {
            // Somebody else's object under our name: never use it, never remove it.
            close(fd);
            return nullptr;
        }
        auto hold = std::make_unique<ObjectHold>(fd, name, created);
        if (created && (fchmod(fd, 0600) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0)) return nullptr;
        return hold;
    }
    return nullptr;
}

class PosixSharedMemory final : public SharedMemory {
public:
    PosixSharedMemory(std::unique_ptr<ObjectHold> hold, uint8_t* data, size_t size)
        : hold_(std::move(hold)), data_(data), size_(size) {}
    ~PosixSharedMemory() override { munmap(data_, size_); }
    uint8_t* data() override { return data_; }
    bool created() const override { return hold_->created(); }

private:
    std::unique_ptr<ObjectHold> hold_;
    uint8_t* data_;
    size_t size_;
};

// The bytes of a named mutex object.
struct MutexBlock {
    std::atomic<uint32_t> ready;
    pthread_mutex_t mutex;
};

constexpr uint32_t kMutexReady = 0x4D555458;

bool initialiseMutex(pthread_mutex_t* mutex) {
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0) return false;
    bool ok = pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED) == 0 &&
              pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
              pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
              pthread_mutex_init(mutex, &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
    return ok;
}

class PosixNamedMutex final : public NamedMutex {
public:
    PosixNamedMutex(std::unique_ptr<ObjectHold> hold, MutexBlock* block) : hold_(std::move(hold)), block_(block) {}
    ~PosixNamedMutex() override { munmap(block_, sizeof(MutexBlock)); }

    Wait wait(uint32_t milliseconds) override {
        timespec until{};
        clock_gettime(CLOCK_MONOTONIC, &until);
        until.tv_sec += static_cast<time_t>(milliseconds / 1000);
        until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
        if (until.tv_nsec >= 1000000000L) {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000L;
        }
        const int rc = pthread_mutex_clocklock(&block_->mutex, CLOCK_MONOTONIC, &until);
        if (rc == 0) return Wait::Acquired;
        if (rc == EOWNERDEAD) {
            // The holder ended while holding it: the lock passes on, as an abandoned one does.
            pthread_mutex_consistent(&block_->mutex);
            return Wait::Acquired;
        }
        return rc == ETIMEDOUT ? Wait::TimedOut : Wait::Failed;
    }

    void release() override { pthread_mutex_unlock(&block_->mutex); }
    uint32_t handleValue() const override { return static_cast<uint32_t>(hold_->fd()); }

private:
    std::unique_ptr<ObjectHold> hold_;
    MutexBlock* block_;
};

MutexBlock* mapMutexBlock(int fd) {
    void* p = mmap(nullptr, sizeof(MutexBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return p == MAP_FAILED ? nullptr : static_cast<MutexBlock*>(p);
}

// Waits for the process that created the object to finish setting it up.
bool waitUntilReady(const ObjectHold& hold, MutexBlock*& block) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until) {
        if (!block && objectSize(hold.fd()) >= static_cast<off_t>(sizeof(MutexBlock))) block = mapMutexBlock(hold.fd());
        if (block && block->ready.load(std::memory_order_acquire) == kMutexReady) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

class PosixCompletionEvent final : public CompletionEvent {
public:
    void* handle() override { return this; }
    void reset() override {
        std::lock_guard<std::mutex> lock(mutex_);
        set_ = false;
    }
    bool wait(uint32_t milliseconds) override {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return set_; });
    }
    void set() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            set_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
};

}  // namespace

std::unique_ptr<SharedMemory> openSharedMemory(const std::string& name, size_t size) {
    auto hold = holdObject(systemName(name), size);
    if (!hold || objectSize(hold->fd()) != static_cast<off_t>(size)) return nullptr;
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, hold->fd(), 0);
    if (p == MAP_FAILED) return nullptr;
    return std::make_unique<PosixSharedMemory>(std::move(hold), static_cast<uint8_t*>(p), size);
}

std::unique_ptr<NamedMutex> openNamedMutex(const std::string& name) {
    const std::string full = systemName(name);
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto hold = holdObject(full, sizeof(MutexBlock));
        if (!hold) return nullptr;
        MutexBlock* block = nullptr;
        if (hold->created()) {
            block = mapMutexBlock(hold->fd());
            if (!block) return nullptr;
            if (!initialiseMutex(&block->mutex)) {
                munmap(block, sizeof(MutexBlock));
                return nullptr;
            }
            block->ready.store(kMutexReady, std::memory_order_release);
            return std::make_unique<PosixNamedMutex>(std::move(hold), block);
        }
        if (waitUntilReady(*hold, block)) return std::make_unique<PosixNamedMutex>(std::move(hold), block);
        if (block) munmap(block, sizeof(MutexBlock));
        // Never set up: its creator ended half-way. Remove it when nobody else holds it.
        if (!hold->removeIfAlone()) return nullptr;
    }
    return nullptr;
}

std::unique_ptr<CompletionEvent> createCompletionEvent() { return std::make_unique<PosixCompletionEvent>(); }

void setCompletionEvent(void* handle) {
    if (handle) static_cast<PosixCompletionEvent*>(handle)->set();
}

}  // namespace platform
