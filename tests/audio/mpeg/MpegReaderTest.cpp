// The MPEG reader on real encoder output and on hand-made and damaged streams:
// frame counts, decoded lengths, tags and wrappers, seeking and bad input.
#include <gtest/gtest.h>

#include <filesystem>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "audio/mpeg/MpegReader.h"
#include "tests/audio/mpeg/MpegFixtures.h"

using kalderin::MpegReader;
using kalderin::RawByteReader;
using testsupport::ScratchDir;

namespace {

// A 44100 Hz stereo layer III file of exactly 1000 frames (lame adds its
// encoder delay and padding to the 1150000 input frames) and its full decode.
class StereoLayerThree : public ::testing::Test {
protected:
    // Runs once for each test suite that uses this fixture, including the parameterized suites
    // derived from it. The file is encoded and fully decoded once, and every test compares against
    // decoded_ instead of decoding again.
    static void SetUpTestSuite() {
        dir_ = new ScratchDir();
        stream_ = new std::string(mpegtest::encodeWithLame(*dir_, 44100, 2, 1150000, "-b 128"));
        path_ = new std::string(dir_->file("stereo.mp3"));
        testsupport::writeFile(*path_, *stream_);
        MpegReader reader;
        ASSERT_TRUE(reader.open(*path_, 0, -1));
        auto raw = reader.rawReader();
        ASSERT_TRUE(raw);
        // Pieces of 10000 bytes are not a multiple of the 4608-byte frame, so this reference read
        // already crosses frame boundaries in the middle of reads.
        decoded_ = new std::string(mpegtest::readAll(*raw, 10000));
    }
    static void TearDownTestSuite() {
        delete decoded_;
        delete path_;
        delete stream_;
        delete dir_;
    }

    // These are held on the heap so they live from SetUpTestSuite to TearDownTestSuite. They are
    // static because gtest builds a new fixture object for each test.
    static ScratchDir* dir_;
    static std::string* stream_;
    static std::string* path_;
    static std::string* decoded_;
};

ScratchDir* StereoLayerThree::dir_ = nullptr;
std::string* StereoLayerThree::stream_ = nullptr;
std::string* StereoLayerThree::path_ = nullptr;
std::string* StereoLayerThree::decoded_ = nullptr;

// 4608000 = 1000 frames × 1152 samples × 2 channels × 2 bytes. That gives 1152000 sample frames,
// 2000 more than the 1150000 that were encoded.
TEST_F(StereoLayerThree, ReportsFramesAndDecodedLength) {
    MpegReader reader;
    ASSERT_TRUE(reader.open(*path_, 0, -1));
    EXPECT_FALSE(reader.isBad());
    EXPECT_EQ(reader.sampleRate(), 44100);
    EXPECT_EQ(reader.channels(), 2);
    EXPECT_EQ(reader.frameCount(), 1000);
    EXPECT_EQ(reader.decodedBytes(), 4608000);
    EXPECT_EQ(reader.decodedBytes() / (2 * reader.channels()), 1152000);
    EXPECT_EQ(reader.fileSize(), static_cast<int64_t>(stream_->size()));
    auto raw = reader.rawReader();
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->length(), 4608000);
}

// Samples are 16-bit little-endian and the decode starts at byte 0, so every even offset begins a
// sample. Stepping by 2 over 100000 bytes visits the samples of both channels.
TEST_F(StereoLayerThree, DecodesTheWholeLengthToAudio) {
    ASSERT_EQ(decoded_->size(), 4608000u);
    // The two tones at about 0.2 of full scale: the middle of the stream is far from silent.
    int peak = 0;
    for (size_t i = 2000000; i < 2100000; i += 2) {
        const int v = static_cast<int16_t>(uint8_t((*decoded_)[i]) | (uint8_t((*decoded_)[i + 1]) << 8));
        peak = std::max(peak, std::abs(v));
    }
    EXPECT_GT(peak, 6000);
    EXPECT_LT(peak, 12000);
}

struct SeekCase {
    const char* name;
    int64_t position;
    int32_t bytes;
};
void PrintTo(const SeekCase& c, std::ostream* os) { *os << c.name; }


class SeekThenRead : public StereoLayerThree, public ::testing::WithParamInterface<SeekCase> {};

// A new reader for each case makes the seek its first operation, so no earlier decoding has set up
// the state it lands in.
TEST_P(SeekThenRead, EqualsReadingFromTheStart) {
    const SeekCase& c = GetParam();
    MpegReader reader;
    ASSERT_TRUE(reader.open(*path_, 0, -1));
    auto raw = reader.rawReader();
    ASSERT_TRUE(raw->seek(c.position));
    std::vector<uint8_t> buffer(static_cast<size_t>(c.bytes));
    ASSERT_EQ(raw->read(buffer.data(), c.bytes), c.bytes);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()),
              decoded_->substr(static_cast<size_t>(c.position), static_cast<size_t>(c.bytes)));
}

// Odd positions land inside a sample. LastByteOfAFrame starts at 32255, the last byte of frame 6,
// and its 4610 bytes run through frame 7 and end on byte 36864, the first byte of frame 8.
// 0x120000 is exactly 256 frames of 4608 bytes; the cases sit at it, one past it and well beyond
// it.
INSTANTIATE_TEST_SUITE_P(
    Offsets, SeekThenRead,
    ::testing::Values(SeekCase{"Start", 0, 20000}, SeekCase{"OddByte", 1, 9999},
                      SeekCase{"SecondFrame", 4608, 4608}, SeekCase{"LastByteOfAFrame", 4608 * 7 - 1, 4610},
                      // Up to the lead, decoding still starts at the first frame.
                      SeekCase{"AtTheLead", 0x120000, 10000}, SeekCase{"JustPastTheLead", 0x120000 + 1, 10000},
                      SeekCase{"FrameBoundaryPastTheLead", 4608 * 300, 9216},
                      SeekCase{"DeepInside", 3000001, 30000}, SeekCase{"LastFrame", 4608000 - 4608, 4608},
                      SeekCase{"LastByte", 4608000 - 1, 1}),
    [](const ::testing::TestParamInfo<SeekCase>& info) { return std::string(info.param.name); });

// The jumps go backward (2500000 to 100, 4000000 to 1300000) as well as forward, so the reader
// must restart correctly after earlier decoding, not only move ahead.
TEST_F(StereoLayerThree, SeeksBackAndForthOnOneReader) {
    MpegReader reader;
    ASSERT_TRUE(reader.open(*path_, 0, -1));
    auto raw = reader.rawReader();
    std::vector<uint8_t> buffer(6000);
    for (int64_t position : {int64_t{2500000}, int64_t{100}, int64_t{4000000}, int64_t{1300000}}) {
        ASSERT_TRUE(raw->seek(position));
        ASSERT_EQ(raw->read(buffer.data(), 6000), 6000);
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()), decoded_->substr(static_cast<size_t>(position), 6000))
            << position;
    }
}

// Valid positions are 0 to length − 1 here: a seek to exactly 4608000 fails. A read from two bytes
// before the end returns those 2 bytes, then 0.
TEST_F(StereoLayerThree, SeekOutsideTheStreamFails) {
    MpegReader reader;
    ASSERT_TRUE(reader.open(*path_, 0, -1));
    auto raw = reader.rawReader();
    EXPECT_FALSE(raw->seek(4608000));
    EXPECT_FALSE(raw->seek(4608000 + 12345));
    EXPECT_FALSE(raw->seek(-1));
    EXPECT_TRUE(raw->seek(4608000 - 2));
    uint8_t buffer[16];
    EXPECT_EQ(raw->read(buffer, 16), 2);
    EXPECT_EQ(raw->read(buffer, 16), 0);
}

TEST_F(StereoLayerThree, ReadsStopAtATruncatedLastFrameWithTheFullLength) {
    // Cut the file in the middle of its last frame: that frame still counts and
    // delivers its full decoded size.
    const std::string cut = stream_->substr(0, stream_->size() - 200);
    const std::string path = dir_->file("cut.mp3");
    testsupport::writeFile(path, cut);
    MpegReader reader;
    ASSERT_TRUE(reader.open(path, 0, -1));
    EXPECT_EQ(reader.frameCount(), 1000);
    auto raw = reader.rawReader();
    const std::string all = mpegtest::readAll(*raw, 7000);
    ASSERT_EQ(all.size(), 4608000u);
    // Only the first 997 frames must equal the full decode byte for byte; the bytes of the last
    // three are held only to the total length.
    EXPECT_EQ(all.substr(0, 4608000 - 4608 * 3), decoded_->substr(0, 4608000 - 4608 * 3));
}

#ifndef _WIN32
// Windows keeps others from changing or removing a file the engine holds open.
TEST_F(StereoLayerThree, AFileThatShrinksWhileOpenEndsEarly) {
    const std::string path = dir_->file("shrinking.mp3");
    testsupport::writeFile(path, *stream_);
    MpegReader reader;
    ASSERT_TRUE(reader.open(path, 0, -1));
    auto raw = reader.rawReader();
    // The file is halved after the open, although the scan already counted 1000 frames. Half of
    // the 4608000 decoded bytes is 2304000, and the reads must stop between 2000000 and 2400000
    // instead of producing the rest.
    std::filesystem::resize_file(path, stream_->size() / 2);
    const std::string all = mpegtest::readAll(*raw, 7000);
    EXPECT_LT(all.size(), 2400000u);
    EXPECT_GT(all.size(), 2000000u);
    // After the reads have met the early end, a seek past it fails, while a seek before it still
    // succeeds.
    EXPECT_FALSE(raw->seek(4000000));
    EXPECT_TRUE(raw->seek(1000));
}
#endif

// Whatever sits in front of the stream, decoding starts at its first frame.
struct PrefixCase {
    // Builds the whole file around the encoded stream, which appears unchanged inside the result.
    const char* name;
    std::string (*wrap)(const std::string& stream);
    bool region;  // open only the bytes of the stream, as the WAVE reader does
};
void PrintTo(const PrefixCase& c, std::ostream* os) { *os << c.name; }


class WrappedStream : public StereoLayerThree, public ::testing::WithParamInterface<PrefixCase> {};

TEST_P(WrappedStream, DecodesFromTheFirstFrame) {
    const PrefixCase& c = GetParam();
    const std::string bytes = c.wrap(*stream_);
    const std::string path = dir_->file(std::string(c.name) + ".mp3");
    testsupport::writeFile(path, bytes);
    MpegReader reader;
    // For a region, the stream's own bytes are located inside the wrapper and exactly
    // stream_->size() bytes are opened. Otherwise the whole file is opened from byte 0 with length
    // −1.
    const int64_t start = c.region ? static_cast<int64_t>(bytes.find(*stream_)) : 0;
    ASSERT_TRUE(reader.open(path, start, c.region ? static_cast<int64_t>(stream_->size()) : -1));
    ASSERT_FALSE(reader.isBad());
    EXPECT_EQ(reader.frameCount(), 1000);
    auto raw = reader.rawReader();
    const std::string all = mpegtest::readAll(*raw, 8192);
    // EXPECT_TRUE on == keeps gtest from printing both 4.6 MB strings when they differ.
    EXPECT_TRUE(all == *decoded_);
}

// WaveDataRegion appends 3000 0xFF bytes after the wrapper, and only the region's length keeps
// them out of the decode. Junk puts 5000 such bytes ahead of the stream.
INSTANTIATE_TEST_SUITE_P(
    Prefixes, WrappedStream,
    ::testing::Values(
        PrefixCase{"Id3v2Tag", [](const std::string& s) { return mpegtest::id3v2Tag(30000) + s; }, false},
        PrefixCase{"TwoId3v2Tags",
                   [](const std::string& s) { return mpegtest::id3v2Tag(500) + mpegtest::id3v2Tag(40000) + s; },
                   false},
        PrefixCase{"WaveWrapper", [](const std::string& s) { return mpegtest::waveWrapper(s, false); }, false},
        PrefixCase{"WaveWrapperWithFact", [](const std::string& s) { return mpegtest::waveWrapper(s, true); },
                   false},
        PrefixCase{"WaveDataRegion",
                   [](const std::string& s) { return mpegtest::waveWrapper(s, true) + std::string(3000, '\xFF'); },
                   true},
        // A tag whose size bytes have their top bit set is not a tag: it is skipped byte by byte.
        PrefixCase{"BrokenId3Size",
                   [](const std::string& s) { return std::string("ID3\x03\x00\x00\x80\x00\x00\x10", 10) + s; },
                   false},
        PrefixCase{"Junk", [](const std::string& s) { return std::string(5000, '\xFF') + s; }, false}),
    [](const ::testing::TestParamInfo<PrefixCase>& info) { return std::string(info.param.name); });

TEST(MpegReader, LowSamplingFrequencyMonoLayerThree) {
    ScratchDir dir;
    // 30 seconds: more frames than a seek walks past before it starts decoding.
    const std::string bytes = mpegtest::encodeWithLame(dir, 22050, 1, 22050 * 30, "-b 32");
    const std::string path = dir.file("mono.mp3");
    testsupport::writeFile(path, bytes);
    MpegReader reader;
    ASSERT_TRUE(reader.open(path, 0, -1));
    EXPECT_EQ(reader.sampleRate(), 22050);
    EXPECT_EQ(reader.channels(), 1);
    // 22050 × 30 = 661500 samples at 576 samples per MPEG-2 layer III frame is about 1149 frames,
    // hence the lower bound of 1100.
    ASSERT_GT(reader.frameCount(), 1100);
    // Each mono frame decodes to 576 samples × 2 bytes = 1152 bytes.
    EXPECT_EQ(reader.decodedBytes(), reader.frameCount() * 1152);
    auto raw = reader.rawReader();
    const std::string all = mpegtest::readAll(*raw, 5000);
    ASSERT_EQ(static_cast<int64_t>(all.size()), reader.decodedBytes());
    std::vector<uint8_t> buffer(3000);
    // Two positions lie beyond 0x120000, one of them odd, followed by one backward seek to frame
    // 3.
    for (int64_t position : {int64_t{0x120000 + 1152 * 5}, int64_t{0x120000 + 70001}, int64_t{1152 * 3}}) {
        ASSERT_TRUE(raw->seek(position));
        ASSERT_EQ(raw->read(buffer.data(), 3000), 3000);
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()), all.substr(static_cast<size_t>(position), 3000))
            << position;
    }
}

TEST(MpegReader, FreeFormatStream) {
    ScratchDir dir;
    const std::string bytes = mpegtest::encodeWithLame(dir, 44100, 2, 44100, "--freeformat -b 400");
    const std::string path = dir.file("free.mp3");
    testsupport::writeFile(path, bytes);
    ASSERT_EQ(uint8_t(bytes[2]) >> 4, 0);  // bitrate index 0
    MpegReader reader;
    ASSERT_TRUE(reader.open(path, 0, -1));
    ASSERT_FALSE(reader.isBad());
    // 400 kbit/s frames of 1306 or 1307 bytes.
    EXPECT_NEAR(static_cast<double>(reader.frameCount()), bytes.size() / 1306.1, 1.0);
    EXPECT_EQ(reader.decodedBytes(), reader.frameCount() * 4608);
    auto raw = reader.rawReader();
    const std::string all = mpegtest::readAll(*raw, 5000);
    ASSERT_EQ(static_cast<int64_t>(all.size()), reader.decodedBytes());
    // Takes the peak of the 16-bit samples over 40000 bytes from the middle, so the free-format
    // frames must decode to the tones and not to silence.
    int peak = 0;
    for (size_t i = all.size() / 2; i + 1 < all.size() / 2 + 40000; i += 2)
        peak = std::max(peak, std::abs(int(int16_t(uint8_t(all[i]) | (uint8_t(all[i + 1]) << 8)))));
    EXPECT_GT(peak, 6000);
}

TEST(MpegReader, LayerOneFramesDecodeToAudio) {
    ScratchDir dir;
    const std::string path = dir.file("layer1.mp1");
    testsupport::writeFile(path, mpegtest::layerOneFrames(40));
    MpegReader reader;
    ASSERT_TRUE(reader.open(path, 0, -1));
    EXPECT_EQ(reader.sampleRate(), 44100);
    EXPECT_EQ(reader.channels(), 1);
    EXPECT_EQ(reader.frameCount(), 40);
    EXPECT_EQ(reader.decodedBytes(), 40 * 768);
    auto raw = reader.rawReader();
    const std::string all = mpegtest::readAll(*raw, 1000);
    ASSERT_EQ(all.size(), 40u * 768);
    // At least one byte from frame 20 onward must be non-zero.
    EXPECT_NE(all.find_first_not_of('\0', 768 * 20), std::string::npos);
}

TEST(MpegReader, LayerTwoFramesCountAndDecodeToSilence) {
    ScratchDir dir;
    const std::string path = dir.file("layer2.mp2");
    // The 100 trailing 'z' bytes form no frame, so they are neither counted nor decoded.
    testsupport::writeFile(path, mpegtest::silentLayerTwoFrames(25) + std::string(100, 'z'));
    MpegReader reader;
    ASSERT_TRUE(reader.open(path, 0, -1));
    EXPECT_EQ(reader.sampleRate(), 48000);
    EXPECT_EQ(reader.channels(), 2);
    EXPECT_EQ(reader.frameCount(), 25);
    // Layer II at 48000 Hz stereo gives 1152 × 2 × 2 = 4608 bytes per frame. With no bits
    // allocated, every byte is zero.
    EXPECT_EQ(reader.decodedBytes(), 25 * 4608);
    auto raw = reader.rawReader();
    EXPECT_EQ(mpegtest::readAll(*raw, 3000), std::string(25 * 4608, '\0'));
}

// Junk inside a stream: the walk finds the frames after it again, unless the
// junk is longer than the search may look.
struct JunkCase {
    // junkBytes of garbage go between 20 and 30 silent frames; frames is how many of the 50 the
    // reader must count.
    const char* name;
    size_t junkBytes;
    int64_t frames;
};
void PrintTo(const JunkCase& c, std::ostream* os) { *os << c.name; }


class JunkInsideTheStream : public ::testing::TestWithParam<JunkCase> {};

// Declared here for the junk test; it is defined with the bad inputs below.
std::string garbage(size_t n, uint32_t seed);

TEST_P(JunkInsideTheStream, CountsTheFramesItCanReach) {
    const JunkCase& c = GetParam();
    ScratchDir dir;
    const std::string path = dir.file("junk.mp2");
    testsupport::writeFile(path, mpegtest::silentLayerTwoFrames(20) + garbage(c.junkBytes, 11) +
                                     mpegtest::silentLayerTwoFrames(30));
    MpegReader reader;
    ASSERT_TRUE(reader.open(path, 0, -1));
    EXPECT_EQ(reader.frameCount(), c.frames);
    EXPECT_EQ(reader.decodedBytes(), c.frames * 4608);
    auto raw = reader.rawReader();
    EXPECT_EQ(static_cast<int64_t>(mpegtest::readAll(*raw, 10000).size()), c.frames * 4608);
}

// 3000 bytes of junk leave all 50 frames reachable. 20000 bytes hide the last 30, so only the
// first 20 count and decode.
INSTANTIATE_TEST_SUITE_P(Junk, JunkInsideTheStream,
                         ::testing::Values(JunkCase{"Short", 3000, 50}, JunkCase{"PastTheSearchLimit", 20000, 20}),
                         [](const ::testing::TestParamInfo<JunkCase>& info) { return std::string(info.param.name); });

// Inputs without a usable stream open (the file is there) but are bad.
struct BadCase {
    const char* name;
    std::string (*bytes)();
};
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }


class BadStream : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadStream, IsBadAndGivesNoReader) {
    ScratchDir dir;
    const std::string path = dir.file("bad.mp3");
    testsupport::writeFile(path, GetParam().bytes());
    MpegReader reader;
    // open succeeds because the file exists; the unusable stream shows only in isBad and a null
    // rawReader.
    ASSERT_TRUE(reader.open(path, 0, -1));
    EXPECT_TRUE(reader.isBad());
    EXPECT_EQ(reader.rawReader(), nullptr);
}

// A linear congruential sequence that keeps the top byte of each state. The same seed always
// yields the same bytes, so a failure repeats from run to run.
std::string garbage(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    for (char& c : s) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return s;
}

// Id3SizePastTheEnd has the size bytes 7F 7F 7F 7F, the largest ID3v2 size (268435455 bytes after
// the header), far beyond the file's end.
INSTANTIATE_TEST_SUITE_P(
    Inputs, BadStream,
    ::testing::Values(
        BadCase{"Empty", [] { return std::string(); }},
        BadCase{"RandomBytes", [] { return garbage(200000, 7); }},
        BadCase{"AllSyncBytes", [] { return std::string(100000, '\xFF'); }},
        // Four good frames are not enough: a candidate needs four more after it.
        BadCase{"TooFewFrames", [] { return mpegtest::silentLayerTwoFrames(4); }},
        // Only 16384 positions are tried; the frames come after them.
        BadCase{"StreamBeyondTheSearchLimit", [] { return garbage(17000, 3) + mpegtest::silentLayerTwoFrames(20); }},
        BadCase{"Id3SizePastTheEnd",
                [] { return std::string("ID3\x03\x00\x00\x7F\x7F\x7F\x7F", 10) + mpegtest::silentLayerTwoFrames(20); }},
        BadCase{"WaveWrapperAroundGarbage", [] { return mpegtest::waveWrapper(garbage(30000, 5), false); }}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

TEST(MpegReader, MissingFileDoesNotOpen) {
    ScratchDir dir;
    MpegReader reader;
    // Unlike the bad streams, a path that cannot be opened makes open itself return false and
    // leaves the reader closed.
    EXPECT_FALSE(reader.open(dir.file("absent.mp3"), 0, -1));
    EXPECT_FALSE(reader.isOpen());
    EXPECT_EQ(reader.rawReader(), nullptr);
}

#ifndef _WIN32
TEST(MpegReader, NonRegularFilesDoNotOpen) {
    ScratchDir dir;
    // A FIFO must not block the open waiting for a writer.
    const std::string fifo = dir.file("pipe.mp3");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.file("folder.mp3");
    std::filesystem::create_directory(folder);
    for (const std::string& path : {fifo, folder}) {
        MpegReader reader;
        EXPECT_FALSE(reader.open(path, 0, -1)) << path;
    }
}
#endif

TEST(MpegReader, RegionPastTheFileEndIsEmpty) {
    ScratchDir dir;
    const std::string path = dir.file("region.mp3");
    testsupport::writeFile(path, mpegtest::silentLayerTwoFrames(10));
    MpegReader reader;
    // The file is 10 frames of 576 bytes (144000 × 192 / 48000 = 576). A region at 1 MiB therefore
    // starts past its end, yet it still opens, as a bad stream.
    ASSERT_TRUE(reader.open(path, 1 << 20, 5000));
    EXPECT_TRUE(reader.isBad());
    // A region that cuts the stream short counts only the frames inside it.
    ASSERT_TRUE(reader.open(path, 0, 576 * 6));
    EXPECT_EQ(reader.frameCount(), 6);
}

}  // namespace
