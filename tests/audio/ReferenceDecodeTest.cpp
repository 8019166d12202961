// Encoded files decode to what an independent decoder (sox) gives, through the
// chain's own averaging: compressed WAVE through the codec layer, AIFF/AU through
// the Audio File Library, and PCM WAVE with a padded odd chunk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "audio/AudioFile.h"
#include "audio/WaveSource.h"
#include "tests/support/HostCommand.h"
#include "tests/audio/AudioTestSupport.h"
#include "tests/support/TestFiles.h"

using namespace kalderin;

namespace {

// A chord of sines with some noise, interleaved.
std::vector<int16_t> music(int rate, int channels, double seconds) {
    size_t n = static_cast<size_t>(rate * seconds);
    std::vector<int16_t> s(n * static_cast<size_t>(channels));
    uint32_t noise = 12345;
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) {
            noise = noise * 1103515245u + 12345u;
            double t = static_cast<double>(i) / rate;
            double v = 9000 * std::sin(2 * M_PI * 220 * t + c) + 6000 * std::sin(2 * M_PI * 331 * t) +
                       static_cast<double>(static_cast<int>((noise >> 16) % 2001) - 1000);
            s[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] = static_cast<int16_t>(std::lround(v));
        }
    return s;
}

struct DecodeCase {
    const char* name;
    const char* soxOptions;
    const char* extension;
    int rate;
    int channels;
    int analysisRate;   // the source's rate or half of it
    int tolerance;
};

class ReferenceDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(ReferenceDecode, MatchesSoxThroughTheChain) {
    const DecodeCase& c = GetParam();
    testsupport::ScratchDir dir;
    std::string pcm = dir.file("in.wav");
    std::string encoded = dir.file(std::string("coded.") + c.extension);
    std::string raw = dir.file("ref.raw");
    testsupport::writeWav16(pcm, music(c.rate, c.channels, 0.6), c.rate, c.channels);
    ASSERT_TRUE(audiotest::run("sox " + pcm + " " + c.soxOptions + " " + encoded)) << "sox could not encode";
    ASSERT_TRUE(audiotest::run("sox -D " + encoded + " -t raw -e signed-integer -b 16 " + raw));
    std::vector<int16_t> ref = audiotest::readRaw16(raw);

    // Mono at the analysis rate: each output averages channels x l reference samples.
    const int group = c.channels * (c.rate / c.analysisRate);
    std::vector<int32_t> expected;
    for (size_t i = 0; i + static_cast<size_t>(group) <= ref.size(); i += static_cast<size_t>(group)) {
        int32_t sum = 0;
        for (int k = 0; k < group; ++k) sum += ref[i + static_cast<size_t>(k)];
        expected.push_back(group == 1 ? sum : group == 2 ? sum >> 1 : group == 4 ? sum >> 2 : sum / group);
    }

    WaveSource source(c.analysisRate);
    ASSERT_EQ(source.open(makeT<FileRef>(encoded)), 0) << source.errorText();
    // Block codecs decode whole blocks; the stream is as long as the audio that went in.
    const int32_t inputFrames = static_cast<int32_t>(c.rate * 0.6);
    ASSERT_EQ(source.length(), inputFrames / (c.rate / c.analysisRate));
    ASSERT_GE(static_cast<int32_t>(expected.size()), source.length());
    std::vector<int32_t> got;
    source.read_range_into(got, 0, source.length());
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - expected[i]));
    EXPECT_LE(worst, c.tolerance);
}

#ifdef _WIN32
// The system's MS ADPCM decoder divides the prediction by 256 truncating, sox shifts
// (rounding down); the step difference feeds back, up to a few hundred on this signal.
constexpr int kMsAdpcmTolerance = 512;
#else
constexpr int kMsAdpcmTolerance = 0;
#endif

INSTANTIATE_TEST_SUITE_P(
    Encodings, ReferenceDecode,
    ::testing::Values(DecodeCase{"ImaAdpcmWave", "-e ima-adpcm", "wav", 22050, 1, 22050, 0},
                      DecodeCase{"MsAdpcmWaveStereo", "-e ms-adpcm", "wav", 22050, 2, 22050, kMsAdpcmTolerance},
                      DecodeCase{"MuLawWave", "-e u-law", "wav", 8000, 1, 8000, 0},
                      DecodeCase{"ALawWaveStereo", "-e a-law", "wav", 8000, 2, 8000, 0},
                      DecodeCase{"GsmWave", "-e gsm-full-rate", "wav", 8000, 1, 8000, 0},
#ifndef _WIN32
                      // Float scaling differs by a step between decoders. (Windows has no
                      // compression-manager codec for float: there it is unsupported.)
                      DecodeCase{"FloatWave", "-e floating-point -b 32", "wav", 22050, 2, 22050, 1},
#endif
                      DecodeCase{"AiffStereoHalfRate", "", "aiff", 44100, 2, 22050, 0},
                      DecodeCase{"Aiff8Bit", "-b 8", "aif", 11025, 1, 11025, 0},
                      DecodeCase{"Aiff24Bit", "-b 24", "aiff", 22050, 1, 22050, 1},
                      DecodeCase{"AuMuLaw", "-e u-law", "au", 8000, 1, 8000, 0},
                      // WAVE content under an AIFF name goes to the Audio File Library.
                      DecodeCase{"ImaAdpcmWaveNamedAiff", "-t wav -e ima-adpcm", "aiff", 22050, 1, 22050, 0},
                      DecodeCase{"MsAdpcmWaveNamedAiffStereo", "-t wav -e ms-adpcm", "aiff", 22050, 2, 22050, 0}),
    [](const ::testing::TestParamInfo<DecodeCase>& i) { return std::string(i.param.name); });

TEST(ReferenceDecode, WaveWithPaddedOddChunkBeforeData) {
    testsupport::ScratchDir dir;
    std::vector<int16_t> samples{100, -200, 300, -400, 500};
    std::string path = dir.file("padded.wav");
    testsupport::writeFile(path, audiotest::RiffBuilder().pcmFmt(1, 22050, 16).chunk("note", "odd").data16(samples).bytes());
    WaveSource source;
    ASSERT_EQ(source.open(makeT<FileRef>(path)), 0) << source.errorText();
    std::vector<int32_t> got;
    source.read_range_into(got, 0, 5);
    EXPECT_EQ(got, std::vector<int32_t>(samples.begin(), samples.end()));
}

#ifndef _WIN32
// Float samples scale by 32768 and clip; NaN, which has no 16-bit value, is silence.
TEST(ReferenceDecode, FloatWaveClipsAndSilencesNan) {
    const std::vector<float> in{0.5f, NAN, INFINITY, -INFINITY, -2.0f, 0.25f, -1.0f, 1.0f};
    const std::vector<int32_t> expected{16384, 0, 32767, -32768, -32768, 8192, -32768, 32767};
    std::string data(in.size() * 4, '\0');
    std::memcpy(data.data(), in.data(), data.size());
    testsupport::ScratchDir dir;
    std::string path = dir.file("float.wav");
    testsupport::writeFile(path, audiotest::RiffBuilder().fmt(3, 1, 22050, 22050 * 4, 4, 32).chunk("data", data).bytes());
    WaveSource source;
    ASSERT_EQ(source.open(makeT<FileRef>(path)), 0) << source.errorText();
    std::vector<int32_t> got;
    source.read_range_into(got, 0, static_cast<int32_t>(in.size()));
    EXPECT_EQ(got, expected);
}
#endif

struct ContainerSizeCase {
    const char* name;
    const char* extension;
    const char* soxOptions;
    std::string sizeField;   // bytes 4..7 written over the container size
};

class OversizedContainer : public ::testing::TestWithParam<ContainerSizeCase> {};

// A container size far beyond the file (a truncated or damaged file) still opens,
// quickly, and reads the audio that is there.
TEST_P(OversizedContainer, OpensAndReadsWhatIsThere) {
    const ContainerSizeCase& c = GetParam();
    testsupport::ScratchDir dir;
    std::string pcm = dir.file("in.wav");
    std::string coded = dir.file(std::string("big.") + c.extension);
    std::vector<int16_t> samples = music(8000, 1, 0.25);
    testsupport::writeWav16(pcm, samples, 8000, 1);
    ASSERT_TRUE(audiotest::run("sox " + pcm + " " + c.soxOptions + " " + coded));
    std::string bytes = testsupport::readFile(coded);
    bytes.replace(4, 4, c.sizeField);
    testsupport::writeFile(coded, bytes);
    WaveSource source(8000);
    ASSERT_EQ(source.open(makeT<FileRef>(coded)), 0) << source.errorText();
    ASSERT_EQ(source.length(), static_cast<int32_t>(samples.size()));
    EXPECT_EQ(source.sample_at(1000), samples[1000]);
}

INSTANTIATE_TEST_SUITE_P(Containers, OversizedContainer,
                         ::testing::Values(ContainerSizeCase{"Aiff", "aiff", "", std::string("\xE8\x03\x03\x70", 4)},
                                           ContainerSizeCase{"WaveNamedAiff", "aiff", "-t wav", std::string("\x70\x03\x03\xE8", 4)},
                                           ContainerSizeCase{"Wave", "wav", "", std::string("\xF0\xFF\xFF\xFF", 4)}),
                         [](const ::testing::TestParamInfo<ContainerSizeCase>& i) { return std::string(i.param.name); });

// Big-endian 32-bit value, as AIFF sizes are written.
std::string be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// Chunk sizes near 4 GiB: the library walks chunks with 32-bit offsets, so such a
// size wrapped its walk onto the same chunk for ever. Now the open ends at once (the
// watchdog ends the test program if it does not), and a sound chunk claiming more than
// the file holds reads the audio that is there.
TEST(ReferenceDecode, AiffChunkSizesNearFourGigabytesEndTheWalk) {
    testsupport::ScratchDir dir;
    std::string pcm = dir.file("in.wav");
    std::vector<int16_t> samples = music(8000, 1, 0.25);
    testsupport::writeWav16(pcm, samples, 8000, 1);
    std::string aiff = dir.file("tone.aiff");
    ASSERT_TRUE(audiotest::run("sox " + pcm + " " + aiff));
    const std::string bytes = testsupport::readFile(aiff);
    const size_t sound = bytes.find("SSND");
    ASSERT_NE(sound, std::string::npos);

    for (uint32_t size : {0xFFFFFFF8u, 0xFFFFFFFFu, 0x80000000u}) {
        // A chunk of that size before the sound, the container size kept right.
        std::string junk = bytes.substr(0, sound) + "JUNK" + be32(size) + std::string(8, '\0') + bytes.substr(sound);
        junk.replace(4, 4, be32(static_cast<uint32_t>(junk.size() - 8)));
        testsupport::writeFile(dir.file("junk.aiff"), junk);
        WaveSource junkSource(8000);
        {
            testsupport::Watchdog watchdog(10);
            junkSource.open(makeT<FileRef>(dir.file("junk.aiff")));
        }

        // The sound chunk itself claiming that size.
        std::string big = bytes;
        big.replace(sound + 4, 4, be32(size));
        testsupport::writeFile(dir.file("big.aiff"), big);
        WaveSource source(8000);
        {
            testsupport::Watchdog watchdog(10);
            ASSERT_EQ(source.open(makeT<FileRef>(dir.file("big.aiff"))), 0) << size << ": " << source.errorText();
        }
        EXPECT_EQ(source.length(), static_cast<int32_t>(samples.size())) << size;
        EXPECT_EQ(source.sample_at(1000), samples[1000]) << size;
    }
}

// The library's ADPCM decoders overrun their buffer when the block alignment and the
// samples per block disagree; such a file is refused before the library reads it.
TEST(ReferenceDecode, AdpcmWaveWithDisagreeingBlockFieldsIsABadFile) {
    testsupport::ScratchDir dir;
    std::string pcm = dir.file("in.wav");
    testsupport::writeWav16(pcm, music(22050, 1, 0.3), 22050, 1);
    for (const char* encoding : {"ima-adpcm", "ms-adpcm"}) {
        std::string coded = dir.file(std::string(encoding) + ".aiff");
        ASSERT_TRUE(audiotest::run("sox " + pcm + " -t wav -e " + encoding + " " + coded));
        std::string bytes = testsupport::readFile(coded);
        ASSERT_EQ(bytes.compare(12, 4, "fmt "), 0);
        bytes.replace(32, 2, audiotest::le16(4096));  // block alignment; samples per block kept
        testsupport::writeFile(coded, bytes);
        WaveSource source(22050);
        EXPECT_EQ(source.open(makeT<FileRef>(coded)), 2) << encoding;
        EXPECT_EQ(source.errorText(), "Bad audio file.") << encoding;
    }
}

struct SeekFileCase {
    const char* name;
    const char* soxOptions;
    const char* extension;
    int rate;
    int channels;
};
void PrintTo(const SeekFileCase& c, std::ostream* os) { *os << c.name; }

class DecodedSeek : public ::testing::TestWithParam<SeekFileCase> {};

// Seeking the decoder anywhere (forwards, backwards, mid-block, onto and across codec
// blocks and one-second steps) continues the stream exactly as reading from the start does.
TEST_P(DecodedSeek, SeekThenReadMatchesReadFromStart) {
    const SeekFileCase& c = GetParam();
    testsupport::ScratchDir dir;
    std::string pcm = dir.file("in.wav");
    std::string coded = dir.file(std::string("coded.") + c.extension);
    testsupport::writeWav16(pcm, music(c.rate, c.channels, 2.0), c.rate, c.channels);
    ASSERT_TRUE(audiotest::run("sox " + pcm + " " + c.soxOptions + " " + coded));
    AudioFile f;
    ASSERT_TRUE(f.open(coded, static_cast<uint32_t>(c.rate), static_cast<uint16_t>(c.channels), 16)) << f.error_text();
    const size_t ch = static_cast<size_t>(c.channels);
    std::vector<int16_t> all(static_cast<size_t>(f.length()) * ch);
    ASSERT_EQ(f.read(all.data(), static_cast<int32_t>(f.length())), f.length());
    const int64_t second = c.rate;
    for (int64_t at : {int64_t{15000}, int64_t{3}, int64_t{1017}, second - 1, second + 17, int64_t{1016},
                       f.length() - 5, int64_t{0}, second + 18, int64_t{504}, int64_t{505}, int64_t{160}}) {
        ASSERT_TRUE(f.seek(at)) << at;
        const int64_t count = std::min<int64_t>(300, f.length() - at);
        std::vector<int16_t> buf(static_cast<size_t>(count) * ch);
        ASSERT_EQ(f.read(buf.data(), static_cast<int32_t>(count)), count) << at;
        for (size_t i = 0; i < buf.size(); ++i)
            ASSERT_EQ(buf[i], all[static_cast<size_t>(at) * ch + i]) << "seek " << at << " sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, DecodedSeek,
                         ::testing::Values(SeekFileCase{"ImaAdpcmWave", "-e ima-adpcm", "wav", 22050, 1},
                                           SeekFileCase{"MsAdpcmWaveStereo", "-e ms-adpcm", "wav", 22050, 2},
                                           SeekFileCase{"ALawWaveStereo", "-e a-law", "wav", 8000, 2},
                                           SeekFileCase{"MuLawWave", "-e u-law", "wav", 8000, 1},
                                           // A codec whose decoder cannot seek by itself.
                                           SeekFileCase{"GsmWave", "-e gsm-full-rate", "wav", 8000, 1},
#ifndef _WIN32
                                           SeekFileCase{"FloatWaveStereo", "-e floating-point -b 32", "wav", 22050, 2},
#endif
                                           SeekFileCase{"AiffStereo", "", "aiff", 22050, 2},
                                           SeekFileCase{"AuMuLaw", "-e u-law", "au", 22050, 1}),
                         [](const ::testing::TestParamInfo<SeekFileCase>& i) { return std::string(i.param.name); });

}  // namespace
