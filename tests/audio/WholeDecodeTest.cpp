// Holding the whole file: one pass over the decoded PCM must give exactly the samples
// the windowed reader gives at the analysis rate and at the front end's rate, for
// every kind of file, and an interrupted pass leaves the source as it was.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "audio/RawTee.h"
#include "audio/WaveSource.h"
#include "tests/audio/AudioTestSupport.h"
#include "tests/audio/HeldFileSupport.h"
#include "tests/support/TestFiles.h"

using namespace kalderin;
using heldfile::music;
using heldfile::readLikeTheStages;

namespace {

struct FileCase {
    const char* name;
    int rate;
    int channels;
    const char* convert;  // shell command turning {in} (a WAV) into {out}; empty: the WAV itself
};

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
        command.replace(command.find("{in}"), 4, wav);
        command.replace(command.find("{out}"), 5, path);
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
                      FileCase{"eightbit.wav", 22050, 2, "sox {in} -b 8 -D {out}"},
                      FileCase{"adpcm.wav", 44100, 2, "sox {in} -e ima-adpcm {out}"},
                      FileCase{"mpeg1.mp3", 44100, 2, "lame --quiet -V 2 {in} {out}"},
                      FileCase{"mpeg1-48k.mp3", 48000, 2, "lame --quiet -b 128 {in} {out}"},
                      FileCase{"mpeg2.mp3", 22050, 1, "lame --quiet -V 5 {in} {out}"},
                      FileCase{"stereo.aiff", 44100, 2, "sox {in} {out}"}),
    [](const ::testing::TestParamInfo<FileCase>& info) {
        std::string name;
        for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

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
