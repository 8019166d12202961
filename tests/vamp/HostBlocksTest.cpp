// Keeping the host's blocks: float samples to 16-bit, blocks placed by their frame,
// and the host's zero padding at the end dropped without touching the audio.
#include "vamp/HostBlocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using kalderin_vamp::HostBlocks;
using kalderin_vamp::sampleFromHost;

TEST(SampleFromHost, RoundsScaledValuesAndClips) {
    struct Case {
        float in;
        int16_t out;
    };
    const Case cases[] = {
        {0.0f, 0},          {1.0f / 32768, 1},      {-1.0f / 32768, -1},   {12345.0f / 32768, 12345},
        {0.5f / 32768, 1},  {-0.5f / 32768, -1},    {0.49f / 32768, 0},    {-1.0f, -32768},
        {1.0f, 32767},      {32767.0f / 32768, 32767}, {3.0f, 32767},     {-3.0f, -32768},
        {std::numeric_limits<float>::quiet_NaN(), 0}, {std::numeric_limits<float>::infinity(), 32767},
    };
    for (const Case& c : cases) EXPECT_EQ(sampleFromHost(c.in), c.out) << c.in;
}

TEST(SampleFromHost, EverySixteenBitValueComesBack) {
    for (int v = -32768; v <= 32767; ++v) ASSERT_EQ(sampleFromHost(static_cast<float>(v) / 32768.0f), v);
}

// Feeds blocks of `block` frames at steps of `step` over interleaved 16-bit `frames`,
// zero-padding the last block as a host does.
std::vector<int16_t> feed(const std::vector<int16_t>& frames, unsigned channels, unsigned block, unsigned step,
                          int64_t firstFrame = 0) {
    HostBlocks blocks;
    blocks.start(channels, block);
    const size_t total = frames.size() / channels;
    std::vector<std::vector<float>> data(channels, std::vector<float>(block));
    for (size_t at = 0;; at += step) {
        for (unsigned c = 0; c < channels; ++c)
            for (unsigned f = 0; f < block; ++f)
                data[c][f] = at + f < total ? frames[(at + f) * channels + c] / 32768.0f : 0.0f;
        std::vector<const float*> pointers;
        for (auto& d : data) pointers.push_back(d.data());
        blocks.add(pointers.data(), firstFrame + static_cast<int64_t>(at));
        if (at + block > total) break;
    }
    EXPECT_EQ(blocks.firstFrame(), firstFrame);
    return blocks.takeFrames();
}

TEST(HostBlocks, KeepsTheStreamWhateverTheBlocksAndDropsOnlyThePadding) {
    const std::vector<int16_t> stereo = {1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 6, -6, 7, -7};
    // Audio that ends in real zeros keeps them as long as the block is one frame.
    const std::vector<int16_t> endsInSilence = {9, 8, 7, 0, 0, 0};
    const std::vector<int16_t> silentChannel = {0, 5, 0, 0, 6, 0};
    struct Case {
        std::vector<int16_t> frames;
        unsigned channels, block, step;
        std::vector<int16_t> expected;
    };
    const Case cases[] = {
        {stereo, 2, 1, 1, stereo},
        {stereo, 2, 3, 3, stereo},
        {stereo, 2, 7, 7, stereo},
        {stereo, 2, 4, 2, stereo},
        {endsInSilence, 1, 1, 1, endsInSilence},
        // Longer blocks cannot tell silence from padding: up to one block of zeros goes.
        {endsInSilence, 1, 4, 4, {9, 8, 7, 0}},
        {silentChannel, 3, 1, 1, silentChannel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, block " << c.block << ", step " << c.step);
        EXPECT_EQ(feed(c.frames, c.channels, c.block, c.step), c.expected);
    }
}

TEST(HostBlocks, StartsAtTheFirstBlocksFrame) {
    EXPECT_EQ(feed({4, 5, 6}, 1, 1, 1, 1000), (std::vector<int16_t>{4, 5, 6}));
}

TEST(HostBlocks, NothingFedGivesNothing) {
    HostBlocks blocks;
    blocks.start(2, 16);
    EXPECT_TRUE(blocks.takeFrames().empty());
}

}  // namespace
