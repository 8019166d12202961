// Decoded PCM bytes of one audio file, with random access by byte position.
// Every format reader hands its audio to the conversion chain through this.
#pragma once

#include <cstdint>

namespace kalderin {

class RawByteReader {
public:
    // Total bytes of decoded PCM.
    virtual int64_t length() = 0;
    // Moves to a byte position; false when that is not possible.
    virtual bool seek(int64_t position) = 0;
    // Reads up to `bytes` bytes; returns how many were delivered (0 at the end).
    virtual int32_t read(uint8_t* buffer, int32_t bytes) = 0;
    virtual ~RawByteReader() = default;
};

}  // namespace kalderin
