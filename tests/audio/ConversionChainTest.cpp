// The conversion chain: values of each stage kind, the stage choice for the analysis
// rates, seeking, and the 64-bit products of extreme ratios.
#include <gtest/gtest.h>

#include <numeric>

#include "audio/chain/ChainStage.h"
#include "audio/chain/ConversionChain.h"
#include "tests/audio/AudioTestSupport.h"

using namespace kalderin;
using audiotest::MemoryRawReader;

namespace {

// Rate in Hz, channel count and bits per sample, for either end of the chain.
struct Format {
    uint32_t rate;
    int channels;
    int bits;
};

// Everything the chain delivers, read in blocks of `block` frames.
std::vector<int32_t> convertBytes(std::vector<uint8_t> bytes, Format in, Format out, int32_t block = 4096,
                                  int64_t* length = nullptr) {
    MemoryRawReader raw(std::move(bytes));
    // build_chain returns an empty sink for formats it rejects; EXPECT_TRUE records that as a
    // failure, and the conversion then yields no values.
    auto sink = build_chain(raw, in.rate, in.channels, in.bits, out.rate, out.channels, out.bits);
    EXPECT_TRUE(sink);
    if (!sink) return {};
    if (length) *length = sink->length();
    // Only 8, 16 and 32 output bits are decoded below; any other width reads frames but adds no
    // values.
    const int frameBytes = out.channels * out.bits / 8;
    std::vector<uint8_t> buffer(static_cast<size_t>(block) * frameBytes);
    std::vector<int32_t> values;
    for (;;) {
        // read counts whole frames; zero or a negative count ends the stream.
        int32_t got = sink->read(buffer.data(), block);
        if (got <= 0) break;
        for (int32_t i = 0; i < got * out.channels; ++i) {
            // 8-bit output is kept as the raw unsigned byte value, 0 to 255.
            if (out.bits == 8) values.push_back(buffer[static_cast<size_t>(i)]);
            if (out.bits == 16) {
                int16_t v;
                std::memcpy(&v, &buffer[2 * static_cast<size_t>(i)], 2);
                values.push_back(v);
            }
            if (out.bits == 32) {
                int32_t v;
                std::memcpy(&v, &buffer[4 * static_cast<size_t>(i)], 4);
                values.push_back(v);
            }
        }
    }
    return values;
}

std::vector<int32_t> convert(const std::vector<int16_t>& samples, Format in, Format out, int32_t block = 4096,
                             int64_t* length = nullptr) {
    return convertBytes(audiotest::bytesOf16(samples), in, out, block, length);
}

// A test signal with odd negative sums, so that shifts and truncation differ.
std::vector<int16_t> signal(size_t n, int seed = 1) {
    std::vector<int16_t> s(n);
    // A linear congruential generator; its top 16 bits minus 32768 land in -32768..32767, so sums
    // are often odd and negative.
    uint32_t x = static_cast<uint32_t>(seed) * 2654435761u;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        s[i] = static_cast<int16_t>(static_cast<int32_t>(x >> 16) - 32768);
    }
    return s;
}

TEST(ConversionChain, StereoToHalfRateMonoAveragesFourSamplesByShift) {
    // The four samples of one stereo frame pair sum to 100 + 300 - 1 - 2 = 397, and 397 >> 2 = 99.
    EXPECT_EQ(convert({100, 300, -1, -2}, {44100, 2, 16}, {22050, 1, 16}), (std::vector<int32_t>{99}));
    // -1 -2 -3 +1 = -5: the shift gives -2 where division would give -1.
    EXPECT_EQ(convert({-1, -2, -3, 1, 7, 7, 7}, {44100, 2, 16}, {22050, 1, 32}), (std::vector<int32_t>{-2}));
}

TEST(ConversionChain, EightBitSamplesWidenAndNarrowBack) {
    std::vector<uint8_t> bytes{0, 255, 128, 1};
    // Widening is (b - 128) << 8: 0 gives -32768, 255 gives 32512, 128 gives 0 and 1 gives -32512;
    // at 8-bit output the bytes come back unchanged.
    EXPECT_EQ(convertBytes(bytes, {8000, 1, 8}, {8000, 1, 32}), (std::vector<int32_t>{-32768, 32512, 0, -32512}));
    EXPECT_EQ(convertBytes(bytes, {8000, 1, 8}, {8000, 1, 8}), (std::vector<int32_t>{0, 255, 128, 1}));
}

TEST(ConversionChain, ThreeChannelsToTwoPairTheOuterOnes) {
    // Channel 0 = (in0 + in2) >> 1, channel 1 = in1.
    EXPECT_EQ(convert({-3, 5, 0, 10, -7, 21}, {8000, 3, 16}, {8000, 2, 32}),
              (std::vector<int32_t>{-2, 5, 15, -7}));
}

TEST(ConversionChain, FiveChannelsToTwoDivideByContributorsTruncating) {
    // q = 2, r = 1: channel 0 averages in0, in2, in4 over 3; channel 1 in1, in3 over 2 (truncating).
    EXPECT_EQ(convert({1, -3, 1, 0, -4}, {8000, 5, 16}, {8000, 2, 32}), (std::vector<int32_t>{-2 / 3, -1}));
}

TEST(ConversionChain, SixteenToThirtyTwoBitsKeepsTheValues) {
    std::vector<int16_t> in{-32768, -1, 0, 1, 32767, 1234};
    EXPECT_EQ(convert(in, {22050, 2, 16}, {22050, 2, 32}), std::vector<int32_t>(in.begin(), in.end()));
}

TEST(ConversionChain, SinkSpreadsChannels) {
    // Mono to stereo writes the value twice; stereo to four channels repeats 0, 1.
    EXPECT_EQ(convert({5, -6}, {8000, 1, 16}, {8000, 2, 16}), (std::vector<int32_t>{5, 5, -6, -6}));
    EXPECT_EQ(convert({5, -6, 7, 8}, {8000, 2, 16}, {8000, 4, 16}), (std::vector<int32_t>{5, -6, 5, -6, 7, 8, 7, 8}));
    // The input holds one and a half stereo frames: only the whole frame is used, and the third
    // output channel repeats channel 0.
    EXPECT_EQ(convert({5, -6, 7}, {8000, 2, 16}, {8000, 3, 16}), (std::vector<int32_t>{5, -6, 5}));
}

TEST(ConversionChain, DoublingTheRateInterleavesShiftedMeans) {
    int64_t length = 0;
    // Between each pair of inputs goes their mean by shift: (10 - 3) >> 1 = 3 and (-3 + 4) >> 1 =
    // 0. n inputs give 2n - 1 = 5 outputs.
    EXPECT_EQ(convert({10, -3, 4}, {11025, 1, 16}, {22050, 1, 32}, 4096, &length),
              (std::vector<int32_t>{10, 3, -3, 0, 4}));
    EXPECT_EQ(length, 5);
    // (-3 + 0) >> 1 = -2 (not -1).
    EXPECT_EQ(convert({-3, 0}, {11025, 1, 16}, {22050, 1, 32}), (std::vector<int32_t>{-3, -2, 0}));
}

TEST(ConversionChain, IntegerUpsamplingInterpolatesWithTruncation) {
    // a = 1, b = 3: x0, (x1 - x0 + 3 x0) / 3, (2 (x1 - x0) + 3 x0) / 3, x1.
    EXPECT_EQ(convert({0, -5}, {8000, 1, 16}, {24000, 1, 32}), (std::vector<int32_t>{0, -5 / 3, -10 / 3, -5}));
}

TEST(ConversionChain, FractionalUpsamplingInterpolatesAtScaledPositions) {
    // 22050 -> 48000: a = 147, b = 320; output k sits at k * 147 / 320 input samples.
    std::vector<int16_t> in{1000, -2000, 3001, 7};
    int64_t length = 0;
    auto out = convert(in, {22050, 1, 16}, {48000, 1, 32}, 4096, &length);
    // The last input sits at output 3 * 320 / 147 = 960 / 147 = 6, so there are 7 outputs.
    EXPECT_EQ(length, 3 * 320 / 147 + 1);
    ASSERT_EQ(out.size(), 7u);
    EXPECT_EQ(out[0], 1000);
    // Output 1 sits 147/320 of the way from x0 to x1: (147 * -3000 + 320000) / 320 = -121000 /
    // 320, which truncates to -378.
    EXPECT_EQ(out[1], (147 * (-2000 - 1000) + 1000 * 320) / 320);
    // Output 3 sits at 441/320 = input 1 with remainder 121, so it lies between x1 = -2000 and x2
    // = 3001.
    EXPECT_EQ(out[3], ((3 * 147 - 320) * (3001 + 2000) + -2000 * 320) / 320);
}

TEST(ConversionChain, DownsamplingOneSampleGivesOneBoxAverage) {
    int64_t length = 0;
    // The single input sample carries 147 of the 320 units of the output window: 3200 * 147 / 320
    // = 1470.
    EXPECT_EQ(convert({3200}, {48000, 1, 16}, {22050, 1, 32}, 4096, &length), (std::vector<int32_t>{3200 * 147 / 320}));
    EXPECT_EQ(length, 1);
    // An empty input gives a length of zero and no values.
    EXPECT_EQ(convert({}, {48000, 1, 16}, {22050, 1, 32}, 4096, &length), (std::vector<int32_t>{}));
    EXPECT_EQ(length, 0);
}

// 48000 Hz stereo to 22050 Hz mono: channels averaged by a shift, then a 320:147 box average.
TEST(ConversionChain, FortyEightKilohertzStereoToAnalysisRate) {
    auto in = signal(2 * 2000, 3);
    std::vector<int32_t> m(2000);
    for (size_t j = 0; j < m.size(); ++j) m[j] = (in[2 * j] + in[2 * j + 1]) >> 1;
    int64_t length = 0;
    auto out = convert(in, {48000, 2, 16}, {22050, 1, 32}, 4096, &length);
    // 1999 * 147 / 320 = 918, so there are 919 outputs.
    EXPECT_EQ(length, 1999 * 147 / 320 + 1);
    ASSERT_EQ(static_cast<int64_t>(out.size()), length);
    // Each input covers 147 of an output's 320 units. Output 0 takes m0 and m1 whole (294) plus 26
    // of m2; output 1 takes the remaining 121 of m2, all of m3 and 52 of m4, since 121 + 147 + 52
    // = 320.
    EXPECT_EQ(out[0], (147 * m[0] + 147 * m[1] + 26 * m[2]) / 320);
    EXPECT_EQ(out[1], (121 * m[2] + 147 * m[3] + 52 * m[4]) / 320);
}

// 44100 Hz stereo to 500 Hz: channel mean, then 441:5 (88.2 samples per output).
TEST(ConversionChain, CdRateStereoToFrontEndRate) {
    auto in = signal(2 * 1000, 4);
    std::vector<int64_t> m(1000);
    for (size_t j = 0; j < m.size(); ++j) m[j] = (in[2 * j] + in[2 * j + 1]) >> 1;
    auto out = convert(in, {44100, 2, 16}, {500, 1, 32});
    // 999 * 5 / 441 = 11, so there are 12 outputs.
    ASSERT_EQ(out.size(), static_cast<size_t>(999 * 5 / 441 + 1));
    // Each mean covers 5 of an output's 441 units: 88 whole means make 440, plus 1 unit of m[88].
    // Output 1 takes the other 4 of m[88], 87 whole means (435) and 2 units of m[176].
    int64_t s0 = 5 * std::accumulate(m.begin(), m.begin() + 88, int64_t{0}) + m[88];
    int64_t s1 = 4 * m[88] + 5 * std::accumulate(m.begin() + 89, m.begin() + 176, int64_t{0}) + 2 * m[176];
    EXPECT_EQ(out[0], s0 / 441);
    EXPECT_EQ(out[1], s1 / 441);
}

// 48000 Hz stereo to 500 Hz is a whole ratio: one average over 192 samples (96 frames).
TEST(ConversionChain, FortyEightKilohertzStereoToFrontEndRateAveragesWholeGroups) {
    // 626 samples make three whole groups of 192 plus 50 samples (25 frames) that are too few for
    // a fourth output.
    auto in = signal(2 * 96 * 3 + 50, 5);
    auto out = convert(in, {48000, 2, 16}, {500, 1, 32});
    ASSERT_EQ(out.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        int64_t sum = std::accumulate(in.begin() + static_cast<long>(192 * k), in.begin() + static_cast<long>(192 * (k + 1)), int64_t{0});
        EXPECT_EQ(out[k], sum / 192) << k;
    }
}

// 22050 Hz mono to 500 Hz: 441:10 box average.
TEST(ConversionChain, AnalysisRateToFrontEndRate) {
    auto in = signal(500, 6);
    auto out = convert(in, {22050, 1, 16}, {500, 1, 32});
    // 499 * 10 / 441 = 11, so there are 12 outputs. In s0, 44 samples of weight 10 make 440, and
    // in[44] adds the last unit.
    ASSERT_EQ(out.size(), static_cast<size_t>(499 * 10 / 441 + 1));
    int64_t s0 = 10 * std::accumulate(in.begin(), in.begin() + 44, int64_t{0}) + in[44];
    EXPECT_EQ(out[0], s0 / 441);
}

TEST(ConversionChain, WholeRatioWithoutMonoEndDecimatesEachChannel) {
    // 44100 -> 22050 stereo: per channel, pairs of frames by a shift.
    EXPECT_EQ(convert({-1, 4, -2, 5, 9, 9}, {44100, 2, 16}, {22050, 2, 32}), (std::vector<int32_t>{-2, 4}));
    // 96000 -> 32000 stereo: triples, truncating.
    EXPECT_EQ(convert({-1, 1, -1, 1, 0, 2}, {96000, 2, 16}, {32000, 2, 32}), (std::vector<int32_t>{0, 1}));
}

TEST(ConversionChain, ThreeChannelsToMonoDivideByThreeTruncating) {
    // (-1 - 1 + 0) / 3 truncates to 0 and (3 + 3 + 4) / 3 = 3.
    EXPECT_EQ(convert({-1, -1, 0, 3, 3, 4}, {8000, 3, 16}, {8000, 1, 32}), (std::vector<int32_t>{0, 3}));
}

TEST(ConversionChain, UpsamplingBeyond21845UsesWideProducts) {
    // 1 Hz -> 40000 Hz: k * (x1 - x0) overflows 32 bits near the end of the interval.
    auto out = convert({-32768, 32767}, {1, 1, 16}, {40000, 1, 32});
    ASSERT_EQ(out.size(), 40001u);
    int64_t k = 39999;
    // 39999 * 65535 is about 2.62e9, past INT32_MAX; the expected value is computed in 64 bits.
    EXPECT_EQ(out[39999], (k * 65535 + int64_t{-32768} * 40000) / 40000);
    EXPECT_EQ(out[40000], 32767);
}

TEST(ConversionChain, DownsamplingBeyond65536UsesWideProducts) {
    // 100001 Hz -> 2 Hz: each output sums 100001 weights of full-scale samples.
    std::vector<int16_t> in(150002, -32768);
    auto out = convert(in, {100001, 1, 16}, {2, 1, 32});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], -32768);
    EXPECT_EQ(out[1], -32768);
}

struct SeekCase {
    const char* name;
    Format in;
    Format out;
};

class ChainSeek : public ::testing::TestWithParam<SeekCase> {};

// Seeking to any frame and reading continues exactly the stream read from the start.
TEST_P(ChainSeek, SeekThenReadMatchesReadFromStart) {
    const SeekCase& c = GetParam();
    auto in = signal(static_cast<size_t>(c.in.channels) * 30000, 7);
    // The reference stream is read in blocks of 777 frames so its block boundaries differ from the
    // 20-frame reads taken after each seek.
    auto all = convert(in, c.in, c.out, 777);
    ASSERT_FALSE(all.empty());
    MemoryRawReader raw(audiotest::bytesOf16(in));
    auto sink = build_chain(raw, c.in.rate, c.in.channels, c.in.bits, c.out.rate, c.out.channels, c.out.bits);
    ASSERT_TRUE(sink);
    const int64_t frames = static_cast<int64_t>(all.size()) / c.out.channels;
    EXPECT_EQ(sink->length(), frames);
    // The frames cover the start, a point past a 147 boundary, the middle and the last few frames;
    // any frame past the end is skipped for short outputs.
    for (int64_t k : {int64_t{0}, int64_t{1}, int64_t{2}, int64_t{147}, int64_t{1001}, frames / 2, frames - 3, frames - 1}) {
        if (k >= frames) continue;
        ASSERT_TRUE(sink->seek(k)) << k;
        std::vector<int32_t> got(static_cast<size_t>(20 * c.out.channels));
        // The buffer is int32_t because every case below converts to 32-bit output.
        int32_t n = sink->read(reinterpret_cast<uint8_t*>(got.data()), 20);
        int64_t expectFrames = std::min<int64_t>(20, frames - k);
        ASSERT_EQ(n, expectFrames) << k;
        for (int64_t i = 0; i < n * c.out.channels; ++i)
            EXPECT_EQ(got[static_cast<size_t>(i)], all[static_cast<size_t>(k * c.out.channels + i)]) << "frame " << k << " +" << i;
    }
}

// Each instance is named after its case name.
INSTANTIATE_TEST_SUITE_P(
    Stages, ChainSeek,
    ::testing::Values(SeekCase{"GroupAverage", {44100, 2, 16}, {22050, 1, 32}},
                      SeekCase{"Downsample", {48000, 2, 16}, {22050, 1, 32}},
                      SeekCase{"DownsampleFrontEnd", {44100, 2, 16}, {500, 1, 32}},
                      SeekCase{"UpsampleDouble", {11025, 1, 16}, {22050, 1, 32}},
                      SeekCase{"UpsampleFraction", {22050, 2, 16}, {48000, 2, 32}},
                      SeekCase{"Decimate", {96000, 2, 16}, {32000, 2, 32}},
                      SeekCase{"Reduce", {8000, 3, 16}, {8000, 2, 32}},
                      SeekCase{"ReduceAndDownsample", {48000, 5, 16}, {44100, 2, 32}}),
    [](const ::testing::TestParamInfo<SeekCase>& i) { return std::string(i.param.name); });

TEST(ConversionChain, ZeroRateOrChannelsBuildsNothing) {
    MemoryRawReader raw({});
    // A zero input rate or a zero channel count builds no chain.
    EXPECT_FALSE(build_chain(raw, 0, 1, 16, 22050, 1, 16));
    EXPECT_FALSE(build_chain(raw, 44100, 0, 16, 22050, 1, 16));
}

}  // namespace

namespace {

struct MulDivCase {
    int64_t x, y, z, quotient, remainder;
};

class RatioArithmetic : public ::testing::TestWithParam<MulDivCase> {};

// Positions scaled by rate ratios stay exact where x * y needs more than 64 bits.
TEST_P(RatioArithmetic, ExactFloorAndRemainder) {
    const MulDivCase& c = GetParam();
    EXPECT_EQ(kalderin::multiplyDivide(c.x, c.y, c.z), c.quotient);
    // The last case's true product INT64_MAX * 2 does not fit, and the expected quotient is
    // INT64_MAX, so its remainder is left unchecked.
    if (c.quotient != INT64_MAX) {
        EXPECT_EQ(kalderin::multiplyModulo(c.x, c.y, c.z), c.remainder);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, RatioArithmetic,
    ::testing::Values(MulDivCase{10, 3, 4, 7, 2}, MulDivCase{0, 441, 5, 0, 0},
                      MulDivCase{int64_t{1} << 40, 2147483647, 2147483647, int64_t{1} << 40, 0},
                      MulDivCase{123456789012345, 4294967291, 4294967279, 123456789357279, 1224733554},
                      MulDivCase{INT64_MAX, 2, 1, INT64_MAX, 0}));

}  // namespace
