// Reference-counted shared holder through which analysis objects are handed around.
#pragma once

#include <cstdint>
#include <utility>

namespace kalderin {

// The object and a separately allocated count; the last holder destroys the
// object through its virtual destructor. Single-threaded by design: the engine
// never shares analysis objects across threads.
template <class T>
class TPtr {
public:
    TPtr() = default;
    TPtr(std::nullptr_t) {}
    virtual ~TPtr() { release(); }

    TPtr(const TPtr& other) : object_(other.object_), count_(other.count_) { retain(); }
    template <class U>
    TPtr(const TPtr<U>& other) : object_(other.object_), count_(other.count_) { retain(); }
    TPtr(TPtr&& other) noexcept
        : object_(std::exchange(other.object_, nullptr)), count_(std::exchange(other.count_, nullptr)) {}

    TPtr& operator=(const TPtr& other) {
        if (this != &other && object_ != other.object_) {
            release();
            object_ = other.object_;
            count_ = other.count_;
            retain();
        }
        return *this;
    }
    TPtr& operator=(TPtr&& other) noexcept {
        if (this != &other) {
            release();
            object_ = std::exchange(other.object_, nullptr);
            count_ = std::exchange(other.count_, nullptr);
        }
        return *this;
    }

    // Drops whatever is held.
    void reset() { release(); }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }
    long useCount() const { return count_ ? *count_ : 0; }

    // Takes ownership of a freshly allocated object with a count of 1.
    static TPtr adopt(T* object) {
        TPtr p;
        if (object) {
            try {
                p.count_ = new long(1);
            } catch (...) {
                delete object;  // the holder was to own it: without memory for the count it must not leak
                throw;
            }
            p.object_ = object;
        }
        return p;
    }

private:
    template <class U>
    friend class TPtr;

    void retain() {
        if (object_) ++*count_;
    }
    void release() {
        if (object_ && --*count_ == 0) {
            delete object_;
            delete count_;
        }
        object_ = nullptr;
        count_ = nullptr;
    }

    T* object_ = nullptr;
    long* count_ = nullptr;
};

// The maker every container is created by: a new object in a filled holder.
template <class T, class... Args>
TPtr<T> makeT(Args&&... args) {
    return TPtr<T>::adopt(new T(std::forward<Args>(args)...));
}

}  // namespace kalderin
