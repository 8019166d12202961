/*
 * Converts host float blocks to 16-bit samples and lays them into one interleaved buffer, indexed
 * by stream frame counted from the first block. start fixes the shape and empties the buffer; add
 * grows the buffer and writes each block at its frame; takeFrames trims the trailing padding and
 * hands the buffer over, so the next add begins a new origin.
 */
#include "vamp/HostBlocks.h"

#include <algorithm>
#include <cmath>

namespace kalderin_vamp {

int16_t sampleFromHost(float x) {
    // 0.5 gives 16384; 1.0 gives 32768, which is clipped to 32767; -1.0 gives -32768.
    const double scaled = std::round(static_cast<double>(x) * 32768.0);
    // The negated comparison also catches NaN, which fails every comparison; values below the
    // minimum, -inf included, clip to -32768.
    if (!(scaled >= -32768.0)) return std::isnan(scaled) ? 0 : -32768;
    if (scaled > 32767.0) return 32767;
    return static_cast<int16_t>(scaled);
}

void HostBlocks::start(unsigned channels, unsigned blockSize) {
    // Zero channels or a zero block size become 1, which keeps the division in takeFrames and the
    // offsets in add well defined.
    channels_ = std::max(channels, 1u);
    blockSize_ = std::max(blockSize, 1u);
    clear();
}

void HostBlocks::clear() {
    any_ = false;
    origin_ = 0;
    // Swapping with an empty vector releases the memory, which clear alone would keep.
    std::vector<int16_t>().swap(frames_);
}

void HostBlocks::add(const float* const* channelData, int64_t frame) {
    if (!any_) {
        origin_ = frame;
        any_ = true;
    }
    // A block before the first one (a host stepping back) has nowhere to go.
    if (frame < origin_) return;
    // Stereo, origin 1024, block at frame 1536: the block starts at 512 × 2 = 1024 samples into
    // the buffer.
    const size_t at = static_cast<size_t>(frame - origin_) * channels_;
    const size_t end = at + static_cast<size_t>(blockSize_) * channels_;
    if (frames_.size() < end) frames_.resize(end, 0);
    for (unsigned f = 0; f < blockSize_; ++f)
        for (unsigned c = 0; c < channels_; ++c) frames_[at + f * channels_ + c] = sampleFromHost(channelData[c][f]);
}

std::vector<int16_t> HostBlocks::takeFrames() {
    size_t frames = frames_.size() / channels_;
    // Trimming never goes back more than one block: 5000 frames with 1024-frame blocks keep at
    // least 3976, so silence earlier in the stream survives.
    const size_t keepAtLeast = frames > blockSize_ ? frames - blockSize_ : 0;
    while (frames > keepAtLeast &&
           std::all_of(frames_.begin() + static_cast<std::ptrdiff_t>((frames - 1) * channels_),
                       frames_.begin() + static_cast<std::ptrdiff_t>(frames * channels_), [](int16_t s) { return s == 0; }))
        --frames;
    frames_.resize(frames * channels_);
    std::vector<int16_t> out;
    out.swap(frames_);
    // With any_ cleared, the next add sets a fresh origin.
    any_ = false;
    return out;
}

}  // namespace kalderin_vamp
