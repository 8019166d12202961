// Group average: sum of n samples divided by n (shifts for 2, 4, 8). A group may
// span several buffer refills, so groups of any size need only a bounded buffer.
#include "audio/chain/GroupAverageStage.h"

namespace kalderin {

// The output has one channel. The buffer holds 8192 input frames, or fewer for very wide frames,
// counted in samples, and max(..., 1) keeps it non-empty for a zero channel count.
GroupAverageStage::GroupAverageStage(std::unique_ptr<SampleAdapter> input, int64_t groupSize, int inputChannels)
    : ChainStage(1), input_(std::move(input)), groupSize_(groupSize) {
    buffer_.resize(static_cast<size_t>(chainBufferFrames(inputChannels)) * static_cast<size_t>(std::max(inputChannels, 1)));
}

bool GroupAverageStage::seek(int64_t frame) {
    int64_t sample = 0;
    if (frame < 0 || !multiplyFits(frame, groupSize_, sample)) return false;
    // Each output frame consumes groupSize_ samples, so frame f starts at sample f * groupSize_.
    return input_->seek(sample);
}

namespace {
// Pairs and quads, the common groups; fixed-length inner loops vectorise.
void averagePairs(const int32_t* __restrict in, int32_t groups, int32_t* __restrict out) {
    int32_t g = 0;
    for (; g + 8 <= groups; g += 8)
        for (int j = 0; j < 8; ++j) out[g + j] = (in[2 * (g + j)] + in[2 * (g + j) + 1]) >> 1;
    for (; g < groups; ++g) out[g] = (in[2 * g] + in[2 * g + 1]) >> 1;
}
void averageQuads(const int32_t* __restrict in, int32_t groups, int32_t* __restrict out) {
    int32_t g = 0;
    for (; g + 8 <= groups; g += 8)
        for (int j = 0; j < 8; ++j) {
            const int32_t* p = in + 4 * (g + j);
            out[g + j] = (p[0] + p[1] + p[2] + p[3]) >> 2;
        }
    for (; g < groups; ++g) {
        const int32_t* p = in + 4 * g;
        out[g] = (p[0] + p[1] + p[2] + p[3]) >> 2;
    }
}
}  // namespace

void GroupAverageStage::averageGroups(const int32_t* in, int32_t groups, int32_t* out) const {
    const int64_t n = groupSize_;
    if (n == 2) {
        averagePairs(in, groups, out);
    } else if (n == 4) {
        averageQuads(in, groups, out);
    } else {
        // Other sizes sum in 64 bits, and in steps one whole group per output.
        for (int32_t g = 0; g < groups; ++g, in += n) {
            int64_t sum = 0;
            for (int64_t i = 0; i < n; ++i) sum += in[i];
            out[g] = averageOf(sum, n);
        }
    }
}

int32_t GroupAverageStage::read(int32_t* out, int32_t frames) {
    const int64_t capacity = static_cast<int64_t>(buffer_.size());
    int32_t produced = 0;
    // The partial sum is local to the call, so a group still incomplete when the input ends yields
    // nothing.
    int64_t sum = 0;
    int64_t missing = groupSize_;
    int32_t pos = 0;
    int32_t count = 0;
    while (produced < frames) {
        if (pos == count) {
            // Ask only for what this call still needs, so nothing is left over between calls.
            int64_t wanted = missing + static_cast<int64_t>(frames - produced - 1) * groupSize_;
            count = input_->read(buffer_.data(), static_cast<int32_t>(std::min(wanted, capacity)));
            pos = 0;
            if (count <= 0) break;
        }
        // The block path runs only when no group is partly summed and a whole group remains in the
        // buffer. Otherwise the slower path below carries the sum across refills.
        if (missing == groupSize_ && groupSize_ <= count - pos) {
            // Whole groups inside the buffer.
            int32_t groups = static_cast<int32_t>(std::min<int64_t>((count - pos) / groupSize_, frames - produced));
            averageGroups(buffer_.data() + pos, groups, out + produced);
            pos += static_cast<int32_t>(groups * groupSize_);
            produced += groups;
            continue;
        }
        // This is a group that straddles a refill: it takes what is left, and the next refill
        // supplies the rest.
        int32_t take = static_cast<int32_t>(std::min<int64_t>(missing, count - pos));
        const int32_t* in = buffer_.data() + pos;
        for (int32_t i = 0; i < take; ++i) sum += in[i];
        pos += take;
        missing -= take;
        if (missing == 0) {
            out[produced++] = averageOf(sum, groupSize_);
            sum = 0;
            missing = groupSize_;
        }
    }
    return produced;
}

}  // namespace kalderin
