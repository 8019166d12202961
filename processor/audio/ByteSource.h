// Random-access bytes the format readers read from: a file, or memory.
#pragma once

#include <cstdint>

namespace kalderin {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Size when opened; reads may deliver less if the source shrinks later.
    virtual int64_t size() const = 0;
    // Reads up to n bytes at `offset`; returns how many arrived (short at the end).
    virtual int64_t readAt(int64_t offset, void* into, int64_t n) = 0;
};

}  // namespace kalderin
