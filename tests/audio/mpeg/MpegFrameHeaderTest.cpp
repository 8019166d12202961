// Header words decoded to layer, rate, channels and the frame sizes derived from them.
#include <gtest/gtest.h>

#include "audio/mpeg/MpegFrameHeader.h"

using kalderin::mpeg::decodeFrameHeader;
using kalderin::mpeg::MpegVersion;

namespace {

// One header word and every value decodeFrameHeader must derive from it. body is the frame length
// less the 4-byte header, so 417 bytes in all gives 413. decoded is samples per frame × channels ×
// 2 bytes, so MPEG-1 layer III stereo gives 1152 × 2 × 2 = 4608.
struct HeaderCase {
    const char* name;
    uint32_t word;
    MpegVersion version;
    int layer;
    int rate;
    int channels;
    int bitrate;
    int32_t body;
    int32_t sideInfo;
    int32_t decoded;
};
// Makes gtest print only the case name when it shows a parameter, instead of the struct's raw
// bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }


class FrameHeaderTable : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(FrameHeaderTable, DecodesFieldsAndSizes) {
    const HeaderCase& c = GetParam();
    const auto h = decodeFrameHeader(c.word);
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->version, c.version);
    EXPECT_EQ(h->layer, c.layer);
    EXPECT_EQ(h->sampleRate(), c.rate);
    EXPECT_EQ(h->channels(), c.channels);
    EXPECT_EQ(h->bitrateKbps(), c.bitrate);
    EXPECT_EQ(h->bodyLength(), c.body);
    EXPECT_EQ(h->sideInfoSize(), c.sideInfo);
    EXPECT_EQ(h->decodedBytes(), c.decoded);
}

INSTANTIATE_TEST_SUITE_P(
    Words, FrameHeaderTable,
    ::testing::Values(
        // 144000 * 128 / 44100 = 417 bytes in all, joint stereo.
        HeaderCase{"Mpeg1Layer3", 0xFFFB9064, MpegVersion::Mpeg1, 3, 44100, 2, 128, 413, 32, 4608},
        HeaderCase{"Mpeg1Layer3Padded", 0xFFFB9264, MpegVersion::Mpeg1, 3, 44100, 2, 128, 414, 32, 4608},
        HeaderCase{"Mpeg1Layer3Crc", 0xFFFA9064, MpegVersion::Mpeg1, 3, 44100, 2, 128, 413, 34, 4608},
        HeaderCase{"Mpeg1Layer3Mono320", 0xFFFBE4C0, MpegVersion::Mpeg1, 3, 48000, 1, 320, 956, 17, 2304},
        // 144000 * 32 / (2 * 22050) = 104 bytes in all.
        HeaderCase{"Mpeg2Layer3Mono", 0xFFF340C0, MpegVersion::Mpeg2, 3, 22050, 1, 32, 100, 9, 1152},
        HeaderCase{"Mpeg2Layer3Stereo", 0xFFF38440, MpegVersion::Mpeg2, 3, 24000, 2, 64, 188, 17, 2304},
        HeaderCase{"Mpeg25Layer3Mono", 0xFFE318C0, MpegVersion::Mpeg25, 3, 8000, 1, 8, 68, 9, 1152},
        // (12000 * 384 / 44100) * 4 = 416 bytes in all.
        HeaderCase{"Mpeg1Layer1", 0xFFFFC000, MpegVersion::Mpeg1, 1, 44100, 2, 384, 412, 0, 1536},
        HeaderCase{"Mpeg1Layer1PaddedMono", 0xFFFFC2C0, MpegVersion::Mpeg1, 1, 44100, 1, 384, 416, 0, 768},
        HeaderCase{"Mpeg2Layer1", 0xFFF7E800, MpegVersion::Mpeg2, 1, 16000, 2, 256, 764, 0, 1536},
        HeaderCase{"Mpeg1Layer2", 0xFFFDA400, MpegVersion::Mpeg1, 2, 48000, 2, 192, 572, 0, 4608},
        // Layer II at low rates divides by the rate itself: 144000 * 160 / 8000 = 2880.
        HeaderCase{"Mpeg25Layer2Padded", 0xFFE5EAC0, MpegVersion::Mpeg25, 2, 8000, 1, 160, 2877, 0, 2304}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

struct RejectedCase {
    const char* name;
    uint32_t word;
};
void PrintTo(const RejectedCase& c, std::ostream* os) { *os << c.name; }


class RejectedHeaders : public ::testing::TestWithParam<RejectedCase> {};

// Each word is the Mpeg1Layer3 word 0xFFFB9064 with one field changed, so the case name says which
// field makes the decode return nothing.
TEST_P(RejectedHeaders, DoNotDecode) { EXPECT_FALSE(decodeFrameHeader(GetParam().word).has_value()); }

INSTANTIATE_TEST_SUITE_P(
    Words, RejectedHeaders,
    ::testing::Values(RejectedCase{"MissingSyncBit", 0xFFDB9064}, RejectedCase{"ReservedVersion", 0xFFEB9064},
                      RejectedCase{"LayerZero", 0xFFF99064}, RejectedCase{"BitrateFifteen", 0xFFFBF064},
                      RejectedCase{"SamplingBitsThree", 0xFFFB9C64}),
    [](const ::testing::TestParamInfo<RejectedCase>& info) { return std::string(info.param.name); });

// With bitrate index 0 the header gives no length, so bodyLength takes the length found by the
// caller and adds the padding slot: 1300 + 1 = 1301 for layer III, and 500 + 4 = 504 for layer I.
TEST(FrameHeader, FreeFormatBodyComesFromTheMeasuredLength) {
    const auto h = decodeFrameHeader(0xFFFB0264);  // free format, padded
    ASSERT_TRUE(h.has_value());
    EXPECT_TRUE(h->freeFormat());
    EXPECT_EQ(h->bodyLength(1300), 1301);
    const auto layer1 = decodeFrameHeader(0xFFFF0200);  // layer I pads by one 4-byte slot
    ASSERT_TRUE(layer1.has_value());
    EXPECT_EQ(layer1->bodyLength(500), 504);
}

}  // namespace
