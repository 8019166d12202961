// Bytes held in memory as a byte source (fuzzing, tests); the memory is not copied
// and must outlive the source.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/ByteSource.h"

namespace kalderin {

class MemoryByteSource final : public ByteSource {
public:
    MemoryByteSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    int64_t size() const override { return static_cast<int64_t>(size_); }
    int64_t readAt(int64_t offset, void* into, int64_t n) override;

private:
    const uint8_t* data_;
    size_t size_;
};

}  // namespace kalderin
