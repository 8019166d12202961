// One step of the conversion chain: frames of interleaved 16-bit-scale ints, seekable by frame.
#pragma once

#include <algorithm>
#include <cstdint>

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
