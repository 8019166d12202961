// One step of the conversion chain: frames of interleaved 16-bit-scale ints, seekable by frame.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace kalderin {

class ChainStage {
public:
    explicit ChainStage(int channels) : channels_(channels) {}
    virtual ~ChainStage() = default;
    ChainStage(const ChainStage&) = delete;
    ChainStage& operator=(const ChainStage&) = delete;

    virtual bool seek(int64_t frame) = 0;
    virtual int64_t length() = 0;
    // Reads up to `frames` frames (frames x channels ints); returns the count.
    virtual int32_t read(int32_t* buffer, int32_t frames) = 0;

    int channels() const { return channels_; }

private:
    int channels_;
};

// Frames per stage buffer. Frames of very many channels get fewer, so that a
// stage never holds more than about a million ints.
inline int32_t chainBufferFrames(int64_t channels) {
    constexpr int64_t kFrames = 8192;
    constexpr int64_t kMaxInts = 1 << 20;
    if (channels <= 0) return static_cast<int32_t>(kFrames);
    return static_cast<int32_t>(std::max<int64_t>(1, std::min(kFrames, kMaxInts / channels)));
}

// a * b for non-negative values; false when it does not fit in 64 bits.
inline bool multiplyFits(int64_t a, int64_t b, int64_t& product) {
    if (a < 0 || b < 0) return false;
    if (a != 0 && b > INT64_MAX / a) return false;
    product = a * b;
    return true;
}

// floor(x * y / z) for non-negative x, y and positive z < 2^32, without a wider
// type; saturates at INT64_MAX.
inline int64_t multiplyDivide(int64_t x, int64_t y, int64_t z) {
    const int64_t q = x / z;
    const int64_t r = x % z;
    int64_t whole = 0;
    if (!multiplyFits(q, y, whole)) return INT64_MAX;
    const int64_t part = static_cast<int64_t>(static_cast<uint64_t>(r) * static_cast<uint64_t>(y) / static_cast<uint64_t>(z));
    return whole > INT64_MAX - part ? INT64_MAX : whole + part;
}

// (x * y) mod z for non-negative x, y and positive z < 2^32.
inline int64_t multiplyModulo(int64_t x, int64_t y, int64_t z) {
    return static_cast<int64_t>(static_cast<uint64_t>(x % z) * static_cast<uint64_t>(y % z) % static_cast<uint64_t>(z));
}

// The averaging division of the chain: arithmetic shifts for 2, 4 and 8 (rounding
// towards minus infinity), truncating division for every other count.
inline int32_t averageOf(int64_t sum, int64_t count) {
    switch (count) {
        case 1: return static_cast<int32_t>(sum);
        case 2: return static_cast<int32_t>(sum >> 1);
        case 4: return static_cast<int32_t>(sum >> 2);
        case 8: return static_cast<int32_t>(sum >> 3);
        default: return static_cast<int32_t>(sum / count);
    }
}

}  // namespace kalderin
