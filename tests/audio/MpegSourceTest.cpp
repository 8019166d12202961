// MPEG files through AudioFile and WaveSource: extensions in any case, streams
// wrapped in WAVE (tag 85) and their fallback, and files that hold no MPEG audio.
#include <gtest/gtest.h>

#include "audio/AudioFile.h"
#include "audio/WaveSource.h"
#include "tests/audio/AudioTestSupport.h"
#include "tests/audio/mpeg/MpegFixtures.h"
#include "tests/support/TestFiles.h"

using namespace kalderin;

namespace {

// One scratch directory and one encoded MP3 are shared by every test in the suite. They are
// created in SetUpTestSuite and deleted in TearDownTestSuite, so they are held through static
// pointers.
class MpegSource : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new testsupport::ScratchDir();
        // 44100 Hz stereo, 40 frames of 1152 samples.
        mp3_ = new std::string(mpegtest::encodeWithLame(*dir_, 44100, 2, 40 * 1152, "-b 128"));
    }
    static void TearDownTestSuite() {
        delete mp3_;
        delete dir_;
    }
    // Writes bytes under name in the shared directory and returns the path. A later write with the
    // same name replaces the file.
    std::string write(const std::string& name, const std::string& bytes) {
        std::string path = dir_->file(name);
        testsupport::writeFile(path, bytes);
        return path;
    }
    // Reads the whole stream into out through read_range_into.
    static std::vector<int32_t> readAll(WaveSource& s) {
        std::vector<int32_t> out;
        s.read_range_into(out, 0, s.length());
        return out;
    }
    static testsupport::ScratchDir* dir_;
    static std::string* mp3_;
};
testsupport::ScratchDir* MpegSource::dir_ = nullptr;
std::string* MpegSource::mp3_ = nullptr;

// A mixed-case .Mp3, an upper-case .MP3 and a .mpa name must all identify as MPEG with the same
// format. They must also decode to identical samples.
TEST_F(MpegSource, ExtensionInAnyCaseOpensAsMpeg) {
    ASSERT_FALSE(mp3_->empty());
    std::vector<int32_t> first;
    for (const char* name : {"song.Mp3", "SONG.MP3", "song.mpa"}) {
        std::string path = write(name, *mp3_);
        AudioFile f;
        ASSERT_TRUE(f.identify(path)) << name << ": " << f.error_text();
        EXPECT_EQ(f.kind(), SourceKind::Mpeg);
        EXPECT_EQ(f.sourceRate(), 44100u);
        EXPECT_EQ(f.sourceChannels(), 2);
        EXPECT_EQ(f.sourceBits(), 16);
        // Whole frames of 1152 samples (the encoder adds its own delay frames).
        EXPECT_GE(f.sourceLength(), 40 * 1152);
        EXPECT_EQ(f.sourceLength() % 1152, 0);
        WaveSource src;
        ASSERT_EQ(src.open(makeT<FileRef>(path)), 0) << name;
        // The opened WaveSource reports half as many values as AudioFile's sourceLength().
        EXPECT_EQ(src.length(), f.sourceLength() / 2);
        auto samples = readAll(src);
        // The first name's samples become the reference that the other names are compared with.
        if (first.empty()) first = samples;
        EXPECT_EQ(samples, first) << name;
    }
    // Not silence: the signal came through.
    EXPECT_GT(*std::max_element(first.begin(), first.end()), 1000);
}

// The MP3 wrapped in a WAVE file (flag true) must identify as MPEG. It must also decode to exactly
// the samples of the plain file.
TEST_F(MpegSource, MpegInsideWaveDecodesLikeThePlainFile) {
    WaveSource plain;
    ASSERT_EQ(plain.open(makeT<FileRef>(write("plain.mp3", *mp3_))), 0);
    std::string wrapped = write("wrapped.wav", mpegtest::waveWrapper(*mp3_, true));
    AudioFile f;
    ASSERT_TRUE(f.identify(wrapped)) << f.error_text();
    EXPECT_EQ(f.kind(), SourceKind::Mpeg);
    WaveSource src;
    ASSERT_EQ(src.open(makeT<FileRef>(wrapped)), 0);
    EXPECT_EQ(readAll(src), readAll(plain));
}

// A WAVE file with tag 85 whose body is 3000 bytes of 0x33 identifies as plain WAVE. It then fails
// at set_output_format with the unsupported-format text.
TEST_F(MpegSource, TagEightyFiveWithoutMpegFallsBackToTheCodecLayer) {
    std::string path = write("notmpeg.wav", mpegtest::waveWrapper(std::string(3000, '\x33'), false));
    AudioFile f;
    ASSERT_TRUE(f.identify(path)) << f.error_text();
    EXPECT_EQ(f.kind(), SourceKind::Wav);
    // The codec layer finds no MPEG audio in it either.
    EXPECT_FALSE(f.set_output_format(22050, 1, 16));
    EXPECT_EQ(f.error_text(), "Unsupported audio file format.");
}

// One bad file: its file name, contents, expected error text and expected open() result.
struct BadMpegCase {
    const char* name;
    std::string bytes;
    const char* text;
    int result;
};

// An empty file, 20000 repeated bytes, a PCM WAVE under an .mp3 name and the MP3 cut to 300 bytes.
// Each must open with result 2 and "Bad audio file.".
TEST_F(MpegSource, FilesWithoutFramesAreBad) {
    const BadMpegCase cases[] = {
        {"empty.mp3", "", "Bad audio file.", 2},
        {"garbage.mp3", std::string(20000, '\x5a'), "Bad audio file.", 2},
        {"wave.mp3", audiotest::RiffBuilder().pcmFmt(1, 8000, 16).data16({1, 2, 3}).bytes(), "Bad audio file.", 2},
        {"truncated.mp3", mp3_->substr(0, 300), "Bad audio file.", 2},
    };
    for (const auto& c : cases) {
        WaveSource src;
        EXPECT_EQ(src.open(makeT<FileRef>(write(c.name, c.bytes))), c.result) << c.name;
        EXPECT_EQ(src.errorText(), c.text) << c.name;
    }
}

// At analysis rate 500 the length follows the 44100-to-500 ratio. For an n of 46080 that is 230395
// / 441 + 1 = 522 + 1 = 523.
TEST_F(MpegSource, FrontEndRateReadsTheSameFile) {
    std::string path = write("front.mp3", *mp3_);
    AudioFile f;
    ASSERT_TRUE(f.identify(path));
    // n is the source length as AudioFile reports it, encoder delay frames included.
    const int64_t n = f.sourceLength();
    WaveSource src(500);
    ASSERT_EQ(src.open(makeT<FileRef>(path)), 0);
    // 44100 -> 500: ((n - 1) * 5) / 441 + 1 outputs.
    EXPECT_EQ(src.length(), (n - 1) * 5 / 441 + 1);
    std::vector<int32_t> out;
    src.read_range_into(out, 0, src.length());
    // A peak above 100 shows that the output at the lower rate is not silence.
    EXPECT_GT(*std::max_element(out.begin(), out.end()), 100);
}

}  // namespace
