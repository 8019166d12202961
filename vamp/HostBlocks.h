// The audio a Vamp host feeds block by block, kept whole as interleaved 16-bit frames
// for one analysis at the end.
#pragma once

#include <cstdint>
#include <vector>

namespace kalderin_vamp {

// A host sample (full scale ±1) as 16-bit: x·32768 rounded (halves away from zero),
// clipped; NaN gives 0. A 16-bit file read by the host comes back to its own samples.
int16_t sampleFromHost(float x);

class HostBlocks {
public:
    void start(unsigned channels, unsigned blockSize);
    void clear();

    // One host block of `blockSize` frames per channel, starting at stream frame `frame`.
    // Blocks may overlap (a step below the block size); a later block writes over the overlap.
    void add(const float* const* channelData, int64_t frame);

    // The stream in order, less the host's padding: a host fills the last block with
    // zeros, so all-zero frames at the end are dropped, at most one block's worth.
    std::vector<int16_t> takeFrames();

    // Stream frame of the first block, which the kept frames start at.
    int64_t firstFrame() const { return origin_; }
    unsigned channels() const { return channels_; }

private:
    unsigned channels_ = 1;
    unsigned blockSize_ = 1;
    bool any_ = false;
    int64_t origin_ = 0;
    std::vector<int16_t> frames_;
};

}  // namespace kalderin_vamp
