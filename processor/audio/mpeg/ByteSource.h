// Random-access bytes that an MPEG stream is read from: a file, or memory for
// tests and fuzzing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kalderin::mpeg {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Size when opened; reads may deliver less if the source shrinks later.
    virtual int64_t size() const = 0;
    // Reads up to `bytes` at `offset`; returns how many were delivered.
    virtual int32_t readAt(int64_t offset, uint8_t* buffer, int32_t bytes) = 0;
};

class MemoryByteSource : public ByteSource {
public:
    MemoryByteSource(const uint8_t* data, size_t size) : bytes_(data, data + size) {}
    int64_t size() const override { return static_cast<int64_t>(bytes_.size()); }
    int32_t readAt(int64_t offset, uint8_t* buffer, int32_t bytes) override {
        if (offset < 0 || bytes <= 0 || offset >= size()) return 0;
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(bytes, size() - offset));
        std::memcpy(buffer, bytes_.data() + offset, static_cast<size_t>(n));
        return n;
    }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace kalderin::mpeg
