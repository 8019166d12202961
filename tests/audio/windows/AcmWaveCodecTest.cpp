// The Audio Compression Manager reader beyond what the shared decode and seek tests
// check: byte addressing and the stated length, a tail shorter than a codec block,
// formats no codec decodes, and a codec that cannot be opened, reported through the
// replaceable message box (under Wine a real one waits for a click for ever).
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstring>

#include "audio/AcmErrorBox.h"
#include "audio/AcmFormats.h"
#include "audio/AudioFile.h"
#include "audio/CompressedWaveCodec.h"
#include "audio/InputFile.h"
#include "audio/RiffChunks.h"
#include "audio/WaveAcceptance.h"
#include "audio/WaveSource.h"
#include "tests/audio/AudioTestSupport.h"
#include "tests/support/HostCommand.h"
#include "tests/support/TestFiles.h"

using namespace kalderin;

namespace {

// Two sines with some noise, mono.
std::vector<int16_t> music(int rate, double seconds) {
    size_t n = static_cast<size_t>(rate * seconds);
    std::vector<int16_t> s(n);
    uint32_t noise = 12345;
    for (size_t i = 0; i < n; ++i) {
        noise = noise * 1103515245u + 12345u;
        double t = static_cast<double>(i) / rate;
        double v = 9000 * std::sin(2 * M_PI * 220 * t) + 6000 * std::sin(2 * M_PI * 331 * t) +
                   static_cast<double>(static_cast<int>((noise >> 16) % 2001) - 1000);
        s[i] = static_cast<int16_t>(std::lround(v));
    }
    return s;
}

struct Recorded {
    int calls = 0;
    HWND owner = reinterpret_cast<HWND>(1);
    std::string text;
    const char* caption = "unset";
    UINT style = 0;
};
Recorded recorded;

int WINAPI recordMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    ++recorded.calls;
    recorded.owner = owner;
    recorded.text = text ? text : "";
    recorded.caption = caption;
    recorded.style = style;
    return IDOK;
}

// Every test here runs with the message box replaced by a recorder.
class AcmTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = acmMessageBox;
        acmMessageBox = recordMessageBox;
        recorded = Recorded{};
    }
    void TearDown() override { acmMessageBox = saved_; }

private:
    AcmMessageBoxFunction saved_ = nullptr;
};

struct Coding {
    const char* name;
    const char* soxOptions;
    int rate;
};

// One second: sox writes 25 GSM blocks and pads the data to an even size.
constexpr double kSeconds = 1.0;

// A WAVE file coded by sox from `music`, and sox's own decode of it.
struct CodedFile {
    std::string path;
    std::vector<int16_t> reference;
};

// Mono, `kSeconds` long.
CodedFile encode(const testsupport::ScratchDir& dir, const Coding& c) {
    CodedFile out;
    const std::string pcm = dir.file("in.wav"), raw = dir.file("ref.raw");
    out.path = dir.file(std::string(c.name) + ".wav");
    testsupport::writeWav16(pcm, music(c.rate, kSeconds), c.rate, 1);
    EXPECT_TRUE(testsupport::runHostCommand("sox '" + pcm + "' " + c.soxOptions + " '" + out.path + "'"));
    EXPECT_TRUE(
        testsupport::runHostCommand("sox -D '" + out.path + "' -t raw -e signed-integer -b 16 '" + raw + "'"));
    out.reference = audiotest::readRaw16(raw);
    return out;
}

// The WAVE stream of a file as the WAVE reader settles it.
std::optional<WaveStream> waveStreamOf(const std::string& path) {
    InputFile file;
    if (!file.open(path)) return std::nullopt;
    return acceptWaveLayout(walkRiffChunks(file, "WAVE"));
}

// The raw reader addresses bytes: a position inside a sample and reads of odd
// lengths continue the decoded stream exactly; the stream stops at the stated length
// (the codec decodes the padding of the last block too), and re-reads match.
TEST_F(AcmTest, RawReaderServesBytesUpToTheStatedLength) {
    testsupport::ScratchDir dir;
    CodedFile coded = encode(dir, {"ImaAdpcm", "-e ima-adpcm", 22050});
    std::optional<WaveStream> stream = waveStreamOf(coded.path);
    ASSERT_TRUE(stream);
    auto codec = makeCompressedWaveCodec();
    std::optional<DecodedPcmShape> shape = codec->acceptance(coded.path, *stream);
    ASSERT_TRUE(shape);
    const int64_t length = stream->lengthFrames * 2;
    ASSERT_GT(coded.reference.size() * 2, static_cast<size_t>(length)) << "sox decodes past the stated length";
    auto reader = codec->open(coded.path, *stream, *shape, length);
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->length(), length);

    std::vector<uint8_t> all(static_cast<size_t>(length) + 100);
    int64_t got = 0;
    for (int32_t n; (n = reader->read(all.data() + got, 333)) > 0;) got += n;
    ASSERT_EQ(got, length);
    EXPECT_EQ(std::memcmp(all.data(), coded.reference.data(), static_cast<size_t>(length)), 0);

    for (int64_t at : {int64_t{1}, length - 3, int64_t{4097}, int64_t{22017}, int64_t{22016}, int64_t{0}}) {
        ASSERT_TRUE(reader->seek(at)) << at;
        uint8_t buf[7] = {};
        const int32_t n = reader->read(buf, 7);
        ASSERT_EQ(n, std::min<int64_t>(7, length - at)) << at;
        EXPECT_EQ(std::memcmp(buf, all.data() + at, static_cast<size_t>(n)), 0) << at;
    }
    EXPECT_TRUE(reader->seek(length));
    uint8_t b[4];
    EXPECT_EQ(reader->read(b, 4), 0);
    EXPECT_FALSE(reader->seek(length + 1));
    EXPECT_FALSE(reader->seek(-1));
    ASSERT_TRUE(reader->seek(100));
    ASSERT_EQ(reader->read(b, 4), 4);
    EXPECT_EQ(std::memcmp(b, all.data() + 100, 4), 0);
}

struct TailCase {
    const char* name;
    const char* soxOptions;
    int rate;
    int64_t cutBytes;   // bytes taken off the end of the data (0: the file as sox wrote it)
};
void PrintTo(const TailCase& c, std::ostream* os) { *os << c.name; }

class ShortTail : public AcmTest, public ::testing::WithParamInterface<TailCase> {};

// Data that ends inside a codec block: whole-block conversion never takes that
// tail, so the stream ends after the last whole block instead of trying for ever.
// A seek beyond the decodable part fails; going back still works.
TEST_P(ShortTail, EndsAfterTheLastWholeBlock) {
    const TailCase& c = GetParam();
    testsupport::ScratchDir dir;
    CodedFile coded = encode(dir, {c.name, c.soxOptions, c.rate});
    std::string bytes = testsupport::readFile(coded.path);
    std::optional<WaveStream> original = waveStreamOf(coded.path);
    ASSERT_TRUE(original);
    const int64_t align = original->format.blockAlign;
    if (c.cutBytes > 0) {
        const size_t sizeField = static_cast<size_t>(original->dataOffset - 4);
        bytes.replace(sizeField, 4, audiotest::le32(static_cast<uint32_t>(original->dataSize - c.cutBytes)));
        bytes.resize(bytes.size() - static_cast<size_t>(c.cutBytes));
        testsupport::writeFile(coded.path, bytes);
    }
    std::optional<WaveStream> stream = waveStreamOf(coded.path);
    ASSERT_TRUE(stream);
    ASSERT_NE(stream->dataSize % align, 0) << "the data must end inside a block";
    const int64_t wholeBlocks = stream->dataSize / align;

    // sox decodes every block of the file as written, so its decode gives the bytes per block.
    const int64_t blockBytes = static_cast<int64_t>(coded.reference.size()) * 2 / (original->dataSize / align);
    const int64_t expected = wholeBlocks * blockBytes;

    auto codec = makeCompressedWaveCodec();
    std::optional<DecodedPcmShape> shape = codec->acceptance(coded.path, *stream);
    ASSERT_TRUE(shape);
    // A stated length beyond what decodes, so the reader meets the tail.
    const int64_t length = stream->lengthFrames * 2 + 4096;
    std::vector<uint8_t> all(static_cast<size_t>(length));
    int64_t got = 0;
    testsupport::Watchdog watchdog(30);
    auto reader = codec->open(coded.path, *stream, *shape, length);
    ASSERT_TRUE(reader);
    for (int32_t n; (n = reader->read(all.data() + got, 4096)) > 0;) got += n;
    EXPECT_EQ(got, expected);
    EXPECT_EQ(std::memcmp(all.data(), coded.reference.data(), static_cast<size_t>(got)), 0);
    EXPECT_FALSE(reader->seek(expected + 2));
    ASSERT_TRUE(reader->seek(10));
    uint8_t b[4];
    ASSERT_EQ(reader->read(b, 4), 4);
    EXPECT_EQ(std::memcmp(b, all.data() + 10, 4), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, ShortTail,
                         ::testing::Values(TailCase{"ImaAdpcmCut", "-e ima-adpcm", 22050, 100},
                                           // One pad byte after the last block, as sox writes it.
                                           TailCase{"GsmAsWritten", "-e gsm-full-rate", 8000, 0}),
                         [](const ::testing::TestParamInfo<TailCase>& i) { return std::string(i.param.name); });

// A stream that cannot be opened (here: a channel count no codec delivers) shows
// the message with no owner and no caption, and the reader delivers nothing.
TEST_F(AcmTest, UnopenableStreamShowsTheMessageAndDeliversNothing) {
    testsupport::ScratchDir dir;
    CodedFile coded = encode(dir, {"ImaAdpcm", "-e ima-adpcm", 22050});
    std::optional<WaveStream> stream = waveStreamOf(coded.path);
    ASSERT_TRUE(stream);
    auto codec = makeCompressedWaveCodec();
    auto reader = codec->open(coded.path, *stream, DecodedPcmShape{7, 16}, 1000);
    ASSERT_TRUE(reader);
    EXPECT_EQ(recorded.calls, 1);
    EXPECT_EQ(recorded.owner, nullptr);
    EXPECT_EQ(recorded.caption, nullptr);
    EXPECT_EQ(recorded.style, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(recorded.text, "The system is unable to open ACM driver. Maybe it is busy.");
    uint8_t b[16];
    EXPECT_FALSE(reader->seek(0));
    EXPECT_EQ(reader->read(b, 16), 0);
    EXPECT_FALSE(reader->seek(500));
}

// A file the reader cannot open at all delivers nothing, without a message.
TEST_F(AcmTest, MissingFileDeliversNothingQuietly) {
    testsupport::ScratchDir dir;
    CodedFile coded = encode(dir, {"MuLaw", "-e u-law", 8000});
    std::optional<WaveStream> stream = waveStreamOf(coded.path);
    ASSERT_TRUE(stream);
    auto codec = makeCompressedWaveCodec();
    std::optional<DecodedPcmShape> shape = codec->acceptance(coded.path, *stream);
    ASSERT_TRUE(shape);
    auto reader = codec->open(dir.file("gone.wav"), *stream, *shape, 1000);
    ASSERT_TRUE(reader);
    uint8_t b[16];
    EXPECT_FALSE(reader->seek(0));
    EXPECT_EQ(reader->read(b, 16), 0);
    EXPECT_EQ(recorded.calls, 0);
}

// Tags no installed codec turns into PCM at the file's rate (IEEE float has no
// codec; 0x5A5A is no format at all) are identified and then unsupported, quietly.
TEST_F(AcmTest, FormatsWithoutACodecAreUnsupported) {
    testsupport::ScratchDir dir;
    std::string data(8000, '\x11');
    for (uint16_t tag : {uint16_t{3}, uint16_t{0x5A5A}}) {
        const std::string path = dir.file("tag" + std::to_string(tag) + ".wav");
        testsupport::writeFile(path, audiotest::RiffBuilder().fmt(tag, 1, 8000, 32000, 4, 32).chunk("data", data).bytes());
        AudioFile f;
        EXPECT_TRUE(f.identify(path)) << tag;
        WaveSource source(8000);
        EXPECT_EQ(source.open(makeT<FileRef>(path)), 3) << tag;
        EXPECT_EQ(source.errorText(), "Unsupported audio file format.") << tag;
    }
    EXPECT_EQ(recorded.calls, 0);
}

// A format claiming gigabytes per second asks for a conversion buffer of that size:
// the open fails for memory and nothing is read into a buffer too small.
TEST_F(AcmTest, ConversionBufferBeyondMemoryIsNoMemory) {
    testsupport::ScratchDir dir;
    CodedFile coded = encode(dir, {"MuLaw", "-e u-law", 8000});
    std::string bytes = testsupport::readFile(coded.path);
    for (uint32_t bytesPerSecond : {0x7FFFFFFFu, 0xFFFFFFFFu}) {
        bytes.replace(bytes.find("fmt ") + 16, 4, audiotest::le32(bytesPerSecond));
        testsupport::writeFile(coded.path, bytes);
        WaveSource source(8000);
        EXPECT_EQ(source.open(makeT<FileRef>(coded.path)), 1) << bytesPerSecond;
        EXPECT_EQ(source.errorText(), "No memory.") << bytesPerSecond;
    }
    EXPECT_EQ(recorded.calls, 0);
}

// One conversion step takes the whole blocks of a second of source, or one block.
TEST(AcmFormats, SourceBlockBytes) {
    struct Case {
        uint16_t align;
        uint32_t bytesPerSecond;
        uint32_t expected;
    };
    for (const Case& c : {Case{256, 11178, 11008}, Case{65, 1625, 1625}, Case{1024, 500, 1024}, Case{2, 16000, 16000},
                          Case{1, 8000, 8000}, Case{0, 8000, 0}})
        EXPECT_EQ(acmSourceBlockBytes(c.align, c.bytesPerSecond), c.expected) << c.align << " " << c.bytesPerSecond;
}

// The codec reads 18 + cbSize bytes of the format: a chunk claiming more extra
// bytes than it holds is padded with zeros; a 16-byte chunk has cbSize 0.
TEST(AcmFormats, SourceFormatHoldsWhatItsSizeFieldClaims) {
    WaveFormatBlock f;
    f.block = {0x11, 0, 1, 0, 0x22, 0x56, 0, 0, 0xAA, 0x2B, 0, 0, 0, 1, 4, 0, 40, 0, 0xF9, 0x01};
    f.chunkBytes = 20;
    std::vector<uint8_t> bytes = acmSourceFormat(f);
    ASSERT_EQ(bytes.size(), 18u + 40u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20), f.block);
    EXPECT_EQ(std::count(bytes.begin() + 20, bytes.end(), 0), 38);

    f.block = {0x07, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0, 0, 0, 0, 0};
    f.chunkBytes = 16;
    bytes = acmSourceFormat(f);
    ASSERT_GE(bytes.size(), 18u);
    EXPECT_EQ(reinterpret_cast<const WAVEFORMATEX*>(bytes.data())->cbSize, 0);
    EXPECT_EQ(reinterpret_cast<const WAVEFORMATEX*>(bytes.data())->nSamplesPerSec, 8000u);
}

TEST(AcmFormats, PcmDestination) {
    WAVEFORMATEX f = acmPcmFormat(22050, DecodedPcmShape{2, 16});
    EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(f.nChannels, 2);
    EXPECT_EQ(f.nSamplesPerSec, 22050u);
    EXPECT_EQ(f.nBlockAlign, 4);
    EXPECT_EQ(f.nAvgBytesPerSec, 88200u);
    EXPECT_EQ(f.wBitsPerSample, 16);
    EXPECT_EQ(f.cbSize, 0);
}

}  // namespace
