// The sliding window of WaveSource: sizes, zeros outside the file, window moves in
// both directions, long ranges, reopening, and files that change underneath.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "audio/WaveSource.h"
#include "tests/audio/AudioTestSupport.h"
#include "tests/support/TestFiles.h"

using namespace kalderin;

namespace {

// Distinct-looking values so that any misplaced sample shows.
std::vector<int16_t> ramp(size_t n, int salt = 0) {
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<int16_t>((static_cast<int64_t>(i) * 7919 + salt) % 65536 - 32768);
    return s;
}

class WaveSourceWindow : public ::testing::Test {
protected:
    // A mono file at `rate` read by a source at the same rate: output = file samples.
    std::string makeFile(const std::string& name, const std::vector<int16_t>& samples, int rate) {
        std::string path = dir_.file(name);
        testsupport::writeWav16(path, samples, rate, 1);
        return path;
    }
    int32_t expected(const std::vector<int16_t>& s, int64_t i) {
        return i < 0 || i >= static_cast<int64_t>(s.size()) ? 0 : s[static_cast<size_t>(i)];
    }
    testsupport::ScratchDir dir_;
};

TEST_F(WaveSourceWindow, DefaultRateTenSecondWindow) {
    auto s = ramp(22050 * 13);
    WaveSource src;
    ASSERT_EQ(src.open(makeT<FileRef>(makeFile("long.wav", s, 22050))), 0);
    EXPECT_EQ(src.rate(), 22050);
    EXPECT_EQ(src.windowLength(), 220502);
    EXPECT_EQ(src.halfWindow(), 110251);
    EXPECT_EQ(src.sample_at(150000), s[150000]);
    // Centred on the index.
    EXPECT_EQ(src.windowStart(), 150000 - 110251);
}

TEST_F(WaveSourceWindow, TwoSecondFileWindowCoversItPlusTwoZeros) {
    auto s = ramp(44100);
    WaveSource src;
    ASSERT_EQ(src.open(makeT<FileRef>(makeFile("two.wav", s, 22050))), 0);
    EXPECT_EQ(src.halfWindow(), 22051);
    EXPECT_EQ(src.windowLength(), 44102);
    std::vector<int32_t> out;
    src.read_range_into(out, 44095, 7);
    EXPECT_EQ(out, (std::vector<int32_t>{s[44095], s[44096], s[44097], s[44098], s[44099], 0, 0}));
    EXPECT_EQ(src.windowStart(), 0);
    EXPECT_EQ(src.windowEnd(), 44102);
}

TEST_F(WaveSourceWindow, ShortFileReadsZerosAroundIt) {
    auto s = ramp(300);
    WaveSource src(1000);
    ASSERT_EQ(src.open(makeT<FileRef>(makeFile("short.wav", s, 1000))), 0);
    EXPECT_EQ(src.length(), 300);
    EXPECT_EQ(src.sample_at(300), 0);
    EXPECT_EQ(src.sample_at(-1), 0);
    EXPECT_EQ(src.sample_at(299), s[299]);
    std::vector<int32_t> out;
    src.read_range_into(out, -5, 10);
    EXPECT_EQ(out, (std::vector<int32_t>{0, 0, 0, 0, 0, s[0], s[1], s[2], s[3], s[4]}));
    src.read_range_into(out, -20, 10);
    EXPECT_EQ(out, std::vector<int32_t>(10, 0));
    src.read_range_into(out, 400, 3);
    EXPECT_EQ(out, std::vector<int32_t>(3, 0));
}

TEST_F(WaveSourceWindow, TinyFileStillGetsAWindowOfEight) {
    WaveSource src(1000);
    ASSERT_EQ(src.open(makeT<FileRef>(makeFile("tiny.wav", {5, 6}, 1000))), 0);
    EXPECT_EQ(src.halfWindow(), 5);
    EXPECT_EQ(src.windowLength(), 10);
    EXPECT_EQ(src.sample_at(1), 6);
}

TEST_F(WaveSourceWindow, RandomAccessMatchesTheFile) {
    // 30 s at 1000 Hz: H = 5001, W = 10002, so the window moves a lot.
    auto s = ramp(30000, 11);
    WaveSource src(1000);
    int fills = 0;
    static int* counter = nullptr;
    counter = &fills;
    src.setReadHook([] { ++*counter; });
    ASSERT_EQ(src.open(makeT<FileRef>(makeFile("walk.wav", s, 1000))), 0);
    ASSERT_EQ(src.windowLength(), 10002);
    std::mt19937 rng(5);
    std::vector<int32_t> out;
    for (int step = 0; step < 300; ++step) {
        int32_t start = static_cast<int32_t>(rng() % 32000) - 1000;
        int32_t count = static_cast<int32_t>(rng() % (step % 3 == 0 ? 25000 : 300)) + 1;
        src.read_range_into(out, start, count);
        for (int32_t i = 0; i < count; ++i)
            ASSERT_EQ(out[static_cast<size_t>(i)], expected(s, start + i)) << "step " << step << " at " << start + i;
        int32_t index = static_cast<int32_t>(rng() % 30000);
        ASSERT_EQ(src.sample_at(index), s[static_cast<size_t>(index)]) << index;
    }
    EXPECT_GT(fills, 0);
}

TEST_F(WaveSourceWindow, MovesReuseTheOverlapAndReadOnlyTheGap) {
    auto s = ramp(30000, 3);
    WaveSource src(1000);
    int fills = 0;
    static int* counter = nullptr;
    counter = &fills;
    src.setReadHook([] { ++*counter; });
    ASSERT_EQ(src.open(makeT<FileRef>(makeFile("moves.wav", s, 1000))), 0);
    EXPECT_EQ(src.sample_at(20000), s[20000]);
    EXPECT_EQ(src.windowStart(), 20000 - 5001);
    EXPECT_EQ(fills, 1);
    // Inside the window: no file access.
    EXPECT_EQ(src.sample_at(16000), s[16000]);
    EXPECT_EQ(fills, 1);
    // Backwards with overlap, then forwards with overlap: one block each.
    EXPECT_EQ(src.sample_at(12000), s[12000]);
    EXPECT_EQ(src.windowStart(), 12000 - 5001);
    EXPECT_EQ(fills, 2);
    EXPECT_EQ(src.sample_at(19000), s[19000]);
    EXPECT_EQ(src.windowStart(), 19000 - 5001);
    EXPECT_EQ(fills, 3);
    for (int32_t i = src.windowStart(); i < src.windowEnd(); i += 97) ASSERT_EQ(src.sample_at(i), s[static_cast<size_t>(i)]);
    EXPECT_EQ(fills, 3);
    // Near the end the window is pulled back to end at the file end.
    EXPECT_EQ(src.sample_at(29999), s[29999]);
    EXPECT_EQ(src.windowEnd(), 30000);
}

TEST_F(WaveSourceWindow, ReopeningDiscardsTheOldWindow) {
    auto a = ramp(5000, 1);
    auto b = ramp(7000, 2);
    WaveSource src(1000);
    ASSERT_EQ(src.open(makeT<FileRef>(makeFile("a.wav", a, 1000))), 0);
    EXPECT_EQ(src.sample_at(10), a[10]);
    ASSERT_EQ(src.open(makeT<FileRef>(makeFile("b.wav", b, 1000))), 0);
    EXPECT_EQ(src.length(), 7000);
    EXPECT_EQ(src.sample_at(10), b[10]);
    EXPECT_EQ(src.sample_at(6999), b[6999]);
    // A failed reopen leaves the source closed.
    EXPECT_EQ(src.open(makeT<FileRef>(dir_.file("gone.wav"))), 1);
    EXPECT_EQ(src.length(), 0);
    EXPECT_EQ(src.sample_at(10), 0);
}

TEST_F(WaveSourceWindow, KeepsTheFileReference) {
    auto ref = makeT<FileRef>(makeFile("a.wav", ramp(100), 1000));
    WaveSource src(1000);
    ASSERT_EQ(src.open(ref), 0);
    EXPECT_EQ(ref.useCount(), 2);
    EXPECT_EQ(src.fileRef().get(), ref.get());
}

#ifndef _WIN32
// Windows keeps others from changing or removing a file the engine holds open.
TEST_F(WaveSourceWindow, FileThatShrinksWhileOpenReadsZeros) {
    auto s = ramp(30000, 9);
    std::string path = makeFile("shrink.wav", s, 1000);
    WaveSource src(1000);
    ASSERT_EQ(src.open(makeT<FileRef>(path)), 0);
    // Keep the header and the first 10000 samples. (What the open already buffered
    // may still be served, so only samples well past the cut are checked for zeros.)
    std::filesystem::resize_file(path, 44 + 20000);
    std::vector<int32_t> out;
    src.read_range_into(out, 0, 30000);
    for (int32_t i = 0; i < 10000; ++i) ASSERT_EQ(out[static_cast<size_t>(i)], s[static_cast<size_t>(i)]);
    for (int32_t i = 12000; i < 30000; ++i) ASSERT_EQ(out[static_cast<size_t>(i)], 0) << i;
}
#endif

#ifndef _WIN32
// Windows keeps others from changing or removing a file the engine holds open.
TEST_F(WaveSourceWindow, FileRemovedWhileOpenKeepsReadingItsData) {
    auto s = ramp(3000, 4);
    std::string path = makeFile("vanish.wav", s, 1000);
    WaveSource src(1000);
    ASSERT_EQ(src.open(makeT<FileRef>(path)), 0);
    std::filesystem::remove(path);
    EXPECT_EQ(src.sample_at(2500), s[2500]);
}
#endif

}  // namespace
