// The RIFF chunk walk and the WAVE format checks, on files built in memory.
#include <gtest/gtest.h>

#include "audio/MemoryByteSource.h"
#include "audio/RiffChunks.h"
#include "audio/WaveAcceptance.h"
#include "tests/audio/AudioTestSupport.h"

using namespace kalderin;
using audiotest::le16;
using audiotest::le32;
using audiotest::RiffBuilder;

namespace {

RiffLayout walk(const std::string& bytes) {
    MemoryByteSource src(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return walkRiffChunks(src, "WAVE");
}

TEST(RiffChunks, OddChunkIsFollowedByItsPadByte) {
    std::string file = RiffBuilder().chunk("LIST", "abc").pcmFmt(1, 8000, 16).data16({1, 2, 3}).bytes();
    RiffLayout l = walk(file);
    ASSERT_TRUE(l.format);
    ASSERT_TRUE(l.hasData);
    EXPECT_EQ(l.dataSize, 6);
    EXPECT_EQ(l.dataOffset, static_cast<int64_t>(file.size()) - 6);
}

TEST(RiffChunks, OddChunkAtTheEndNeedsNoPad) {
    // The pad byte would lie past the walk end: the walk just stops.
    std::string file = RiffBuilder().pcmFmt(1, 8000, 8).chunk("data", "xyz", false).bytes();
    RiffLayout l = walk(file);
    ASSERT_TRUE(l.hasData);
    EXPECT_EQ(l.dataSize, 3);
    auto s = acceptWaveLayout(l);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->lengthFrames, 3);
}

TEST(RiffChunks, ChunkPastTheEndIsCutToWhatIsLeft) {
    std::string file = RiffBuilder().pcmFmt(2, 8000, 16).chunkWithSize("data", 0xFFFFFFF0u, std::string(10, '\1')).bytes();
    RiffLayout l = walk(file);
    ASSERT_TRUE(l.hasData);
    EXPECT_EQ(l.dataSize, 10);
    EXPECT_EQ(acceptWaveLayout(l)->lengthFrames, 2);
}

TEST(RiffChunks, RiffSizeLimitsTheWalk) {
    // A RIFF size that ends before "data" hides it.
    RiffBuilder b;
    b.pcmFmt(1, 8000, 16).data16({1, 2});
    EXPECT_FALSE(walk(b.bytes(4 + 24)).hasData);
    // A RIFF size of 3 or less means "to the end of the file".
    EXPECT_TRUE(walk(b.bytes(3)).hasData);
}

TEST(RiffChunks, FormatChunkKeepsItsBlockAndExtraSize) {
    std::string fmtBody = le16(17) + le16(1) + le32(8000) + le32(4055) + le16(256) + le16(4) + le16(2) + le16(505);
    RiffLayout l = walk(RiffBuilder().chunk("fmt ", fmtBody).chunk("fact", le32(1234)).chunk("data", "....").bytes());
    ASSERT_TRUE(l.format);
    EXPECT_EQ(l.format->chunkBytes, 20u);
    EXPECT_EQ(l.format->block[16], 2);
    EXPECT_EQ(l.format->block[18], 505 & 0xFF);
    EXPECT_TRUE(l.hasFact);
    EXPECT_EQ(l.factFrames, 1234u);
    auto s = acceptWaveLayout(l);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->lengthFrames, 1234);
}

TEST(RiffChunks, ShortFormatChunkIsIgnored) {
    RiffLayout l = walk(RiffBuilder().chunk("fmt ", std::string(14, '\1')).data16({1}).bytes());
    EXPECT_FALSE(l.format);
    EXPECT_FALSE(acceptWaveLayout(l));
}

TEST(RiffChunks, FactAlwaysReadsFourBytesFromTheFile) {
    // Shorter than four bytes: the four are read all the same, here into the next header.
    RiffLayout shortFact =
        walk(RiffBuilder().fmt(2, 1, 8000, 4096, 256, 4).chunk("fact", "ab").chunk("data", "....").bytes());
    EXPECT_TRUE(shortFact.hasFact);
    EXPECT_EQ(shortFact.factFrames, 0x61646261u);   // "abda"
    EXPECT_EQ(acceptWaveLayout(shortFact)->lengthFrames, 0x61646261);
    // Where the file holds fewer than four bytes, the read fails and gives 0.
    RiffLayout cutFact =
        walk(RiffBuilder().fmt(2, 1, 8000, 4096, 256, 4).chunk("data", "....").chunkWithSize("fact", 4, "ab").bytes());
    EXPECT_TRUE(cutFact.hasFact);
    EXPECT_EQ(cutFact.factFrames, 0u);
}

TEST(RiffChunks, HeaderAcrossTheWalkEndIsReadFromTheFile) {
    RiffBuilder b;
    b.pcmFmt(1, 8000, 16).data16({1, 2});
    // The RIFF size ends four bytes into the "data" header: the chunk is there,
    // with no bytes left for it.
    RiffLayout l = walk(b.bytes(4 + 24 + 4));
    ASSERT_TRUE(l.hasData);
    EXPECT_EQ(l.dataOffset, 12 + 24 + 8);
    EXPECT_EQ(l.dataSize, 0);
    EXPECT_EQ(acceptWaveLayout(l)->lengthFrames, 0);
    // A header the file itself cuts short ends the walk.
    const std::string whole = b.bytes(4 + 24 + 4);
    EXPECT_FALSE(walk(whole.substr(0, 12 + 24 + 6)).hasData);
}

struct FormatCase {
    const char* name;
    uint16_t tag, channels;
    uint32_t rate, bytesPerSecond;
    uint16_t align, bits;
    bool accepted;
    int64_t lengthFrames;   // of 1000 data bytes, no "fact"
};

class WaveFormatChecks : public ::testing::TestWithParam<FormatCase> {};

TEST_P(WaveFormatChecks, AcceptOrReject) {
    const FormatCase& c = GetParam();
    auto s = acceptWaveLayout(
        walk(RiffBuilder().fmt(c.tag, c.channels, c.rate, c.bytesPerSecond, c.align, c.bits).chunk("data", std::string(1000, '\0')).bytes()));
    ASSERT_EQ(s.has_value(), c.accepted);
    if (s) {
        EXPECT_EQ(s->lengthFrames, c.lengthFrames);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, WaveFormatChecks,
    ::testing::Values(FormatCase{"Pcm16Stereo", 1, 2, 44100, 176400, 4, 16, true, 250},
                      FormatCase{"Pcm8Mono", 1, 1, 8000, 8000, 1, 8, true, 1000},
                      FormatCase{"Pcm16AlignThree", 1, 1, 8000, 24000, 3, 16, false, 0},
                      FormatCase{"PcmZeroChannels", 1, 0, 8000, 0, 0, 16, false, 0},
                      FormatCase{"PcmZeroRate", 1, 1, 0, 0, 2, 16, false, 0},
                      FormatCase{"Pcm24Bits", 1, 1, 8000, 24000, 3, 24, false, 0},
                      FormatCase{"PcmWrongByteRate", 1, 1, 8000, 16001, 2, 16, false, 0},
                      FormatCase{"CompressedByByteRate", 2, 1, 8000, 4000, 256, 4, true, 2000},
                      FormatCase{"CompressedZeroAlign", 2, 1, 8000, 4000, 0, 4, false, 0},
                      FormatCase{"CompressedZeroByteRate", 2, 1, 8000, 0, 256, 4, false, 0}),
    [](const ::testing::TestParamInfo<FormatCase>& i) { return std::string(i.param.name); });

TEST(RiffChunks, NoDataChunkIsRejected) {
    EXPECT_FALSE(acceptWaveLayout(walk(RiffBuilder().pcmFmt(1, 8000, 16).bytes())));
}

TEST(RiffChunks, NotRiffWave) {
    EXPECT_FALSE(walk("").isRiff);
    EXPECT_FALSE(walk("RIFF\x04\0\0\0WAV").isRiff);
    EXPECT_FALSE(walk(RiffBuilder("AVI ").pcmFmt(1, 8000, 16).data16({1}).bytes()).isRiff);
}

}  // namespace
