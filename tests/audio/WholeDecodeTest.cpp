// Holding the whole file: one pass over the decoded PCM must give exactly the samples
// the windowed reader gives at the analysis rate and at the front end's rate, for
// every kind of file, and a file that delivers less than its length is not held.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <stdexcept>

#include "audio/RawTee.h"
#include "audio/WaveSource.h"
#include "tests/audio/AudioTestSupport.h"
#include "tests/support/TestFiles.h"

using namespace kalderin;

namespace {

struct FileCase {
    const char* name;
    int rate;
    int channels;
    const char* convert;  // shell command turning in.wav into the file; empty: the WAV itself
};

// Tones over noise, the right channel different from the left.
std::vector<int16_t> music(int rate, int channels, double seconds) {
    std::mt19937 rng(static_cast<uint32_t>(rate + channels));
    std::normal_distribution<double> noise(0.0, 600.0);
    const auto frames = static_cast<size_t>(seconds * rate);
    std::vector<int16_t> s(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double v = 6000.0 * std::sin(2 * M_PI * 110.0 * t) + 3000.0 * std::sin(2 * M_PI * 659.0 * t);
        for (int c = 0; c < channels; ++c)
            s[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                static_cast<int16_t>(std::lround(v * (c == 0 ? 1.0 : 0.6) + noise(rng)));
    }
    return s;
}

// Every sample of `source` read the way the stages read: forwards in chunks, with
// jumps back now and then, so a windowed source seeks.
std::vector<int32_t> readLikeTheStages(SampleStream& source) {
    std::vector<int32_t> all(static_cast<size_t>(source.length()));
    std::mt19937 rng(3);
    int32_t pos = 0;
    while (pos < source.length()) {
        const int32_t count = std::min<int32_t>(static_cast<int32_t>(rng() % 30000) + 1, source.length() - pos);
        source.read_range(all.data() + pos, pos, count);
        pos += count;
        if (rng() % 4 == 0) {
            // A look back and a single sample far away, as frame reads and lookups do.
            const int32_t back = std::max(0, pos - static_cast<int32_t>(rng() % 250000));
            EXPECT_EQ(source.sample_at(back), all[static_cast<size_t>(back)]) << back;
        }
    }
    return all;
}

class HeldFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(HeldFile, GivesTheWindowedSamplesAtBothRates) {
    const FileCase& c = GetParam();
    testsupport::ScratchDir dir;
    const std::string wav = dir.file("in.wav");
    testsupport::writeWav16(wav, music(c.rate, c.channels, 21.0), c.rate, c.channels);
    std::string path = wav;
    if (*c.convert) {
        path = dir.file(c.name);
        std::string command = c.convert;
        for (size_t at; (at = command.find("IN")) != std::string::npos;) command.replace(at, 2, wav);
        for (size_t at; (at = command.find("OUT")) != std::string::npos;) command.replace(at, 3, path);
        if (!audiotest::run(command)) GTEST_SKIP() << "cannot make the file: " << command;
    }
    auto file = makeT<FileRef>(path);

    WaveSource windowed;
    ASSERT_EQ(windowed.open(file), 0);
    WaveSource held;
    ASSERT_EQ(held.open(file), 0);
    int blocks = 0;
    ASSERT_TRUE(held.holdWhole({500}, [&] { ++blocks; }));
    EXPECT_TRUE(held.isHeld());
    EXPECT_GT(blocks, 0);
    ASSERT_EQ(held.length(), windowed.length());
    EXPECT_EQ(readLikeTheStages(held), readLikeTheStages(windowed));
    // Ranges reaching outside the file read zeros there, as before.
    std::vector<int32_t> a, b;
    held.read_range_into(a, -100, 300);
    windowed.read_range_into(b, -100, 300);
    EXPECT_EQ(a, b);
    held.read_range_into(a, held.length() - 50, 120);
    windowed.read_range_into(b, windowed.length() - 50, 120);
    EXPECT_EQ(a, b);
    EXPECT_EQ(held.sample_at(held.length()), 0);

    TPtr<SampleStream> low = held.heldAt(500);
    ASSERT_TRUE(low);
    WaveSource at500(500);
    ASSERT_EQ(at500.open(file), 0);
    ASSERT_EQ(low->length(), at500.length());
    EXPECT_EQ(readLikeTheStages(*low), readLikeTheStages(at500));
    EXPECT_FALSE(held.heldAt(1000));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, HeldFile,
    ::testing::Values(FileCase{"mono22050.wav", 22050, 1, ""}, FileCase{"stereo44100.wav", 44100, 2, ""},
                      FileCase{"stereo48000.wav", 48000, 2, ""}, FileCase{"mono11025.wav", 11025, 1, ""},
                      FileCase{"eightbit.wav", 22050, 2, "sox IN -b 8 -D OUT"},
                      FileCase{"adpcm.wav", 44100, 2, "sox IN -e ima-adpcm OUT"},
                      FileCase{"mpeg1.mp3", 44100, 2, "lame --quiet -V 2 IN OUT"},
                      FileCase{"mpeg1-48k.mp3", 48000, 2, "lame --quiet -b 128 IN OUT"},
                      FileCase{"mpeg2.mp3", 22050, 1, "lame --quiet -V 5 IN OUT"},
                      FileCase{"stereo.aiff", 44100, 2, "sox IN OUT"}),
    [](const ::testing::TestParamInfo<FileCase>& info) {
        std::string name;
        for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

#ifndef _WIN32
// Windows keeps others from changing or removing a file the engine holds open.
TEST(HeldFileFailure, AFileThatEndsEarlyIsNotHeldAndReadsAsBefore) {
    testsupport::ScratchDir dir;
    const std::string path = dir.file("cut.wav");
    testsupport::writeWav16(path, music(44100, 2, 15.0), 44100, 2);
    auto file = makeT<FileRef>(path);
    WaveSource windowed, held;
    ASSERT_EQ(windowed.open(file), 0);
    ASSERT_EQ(held.open(file), 0);
    // The file loses its second half after both were opened.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    EXPECT_FALSE(held.holdWhole({500}, nullptr));
    EXPECT_FALSE(held.isHeld());
    EXPECT_FALSE(held.heldAt(500));
    EXPECT_EQ(readLikeTheStages(held), readLikeTheStages(windowed));
}
#endif

TEST(HeldFileFailure, AnInterruptedPassLeavesTheSourceReadingAsBefore) {
    testsupport::ScratchDir dir;
    const std::string path = dir.file("stop.wav");
    testsupport::writeWav16(path, music(44100, 2, 15.0), 44100, 2);
    auto file = makeT<FileRef>(path);
    WaveSource windowed, held;
    ASSERT_EQ(windowed.open(file), 0);
    ASSERT_EQ(held.open(file), 0);
    int blocks = 0;
    EXPECT_THROW(held.holdWhole({500}, [&] {
        if (++blocks == 3) throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_FALSE(held.isHeld());
    EXPECT_EQ(readLikeTheStages(held), readLikeTheStages(windowed));
}

// A source that hands out at most a few bytes per call and then stops early.
class DribblingReader final : public RawByteReader {
public:
    explicit DribblingReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    int64_t length() override { return static_cast<int64_t>(bytes_.size()) + 100; }
    bool seek(int64_t) override { return false; }
    int32_t read(uint8_t* buffer, int32_t bytes) override {
        const int32_t n = std::min<int32_t>({bytes, 7, static_cast<int32_t>(bytes_.size() - position_)});
        delivered += n;
        emptyCalls += n == 0;
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), n, buffer);
        position_ += static_cast<size_t>(n);
        return n;
    }
    size_t delivered = 0;
    int emptyCalls = 0;

private:
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
};

TEST(RawTee, EveryBranchReadsTheSourceBytesOnce) {
    std::vector<uint8_t> bytes(200000);
    std::mt19937 rng(9);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    DribblingReader source(bytes);
    RawTee tee(source, 3);
    std::vector<std::vector<uint8_t>> seen(3);
    const int32_t chunk[3] = {4096, 333, 1};
    bool ended[3] = {false, false, false};
    // Branch 0 leads; the others follow at their own pace, never far behind.
    while (!(ended[0] && ended[1] && ended[2])) {
        for (int i = 0; i < 3; ++i) {
            const int32_t want = i == 2 ? 700 : chunk[i];
            for (int32_t got = 0; got < want && !ended[i];) {
                uint8_t buffer[4096];
                const int32_t n = tee.branch(i).read(buffer, std::min<int32_t>(chunk[i], want - got));
                if (n == 0) ended[i] = true;
                seen[static_cast<size_t>(i)].insert(seen[static_cast<size_t>(i)].end(), buffer, buffer + n);
                got += n;
            }
        }
        EXPECT_LT(tee.heldBytes(), 200000u);
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], bytes) << "branch " << i;
    // The source was read once through, and asked once more at its end.
    EXPECT_EQ(source.delivered, bytes.size());
    EXPECT_EQ(source.emptyCalls, 1);
    EXPECT_EQ(tee.branch(1).length(), source.length());
    EXPECT_TRUE(tee.branch(1).seek(static_cast<int64_t>(bytes.size())));
    EXPECT_FALSE(tee.branch(1).seek(0));
}

}  // namespace
