// Streams that begin with an information frame: the frame is walked past, and
// the encoder delay and padding it records are left out, so the decoded stream
// starts and ends where the encoded music does.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/ByteOrder.h"
#include "audio/mpeg/InfoTag.h"
#include "audio/mpeg/MpegRawReader.h"
#include "audio/mpeg/MpegReader.h"
#include "audio/mpeg/RegionReader.h"
#include "audio/mpeg/StreamScan.h"
#include "tests/audio/mpeg/MpegFixtures.h"

using kalderin::MpegReader;
using namespace kalderin::mpeg;
using testsupport::ScratchDir;

namespace {

int sampleAt(const std::string& pcm, int channels, int64_t frame) {
    const size_t at = static_cast<size_t>(frame * channels * 2);
    return static_cast<int16_t>(uint8_t(pcm[at]) | (uint8_t(pcm[at + 1]) << 8));
}

// The lag in frames at which the first channel of `decoded` best matches that of
// `input` (decoded[i + lag] against input[i]), searched in [-maxLag, maxLag].
int bestLag(const std::string& decoded, const std::vector<int16_t>& input, int channels, int maxLag) {
    const int64_t frames = static_cast<int64_t>(decoded.size()) / (2 * channels);
    const int64_t from = maxLag + 1000;
    const int64_t to = from + 8192;
    int best = 0;
    double bestScore = -2.0;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        if (to + lag > frames) break;
        double cross = 0.0, energy = 0.0, reference = 0.0;
        for (int64_t i = from; i < to; ++i) {
            const double d = sampleAt(decoded, channels, i + lag);
            const double x = input[static_cast<size_t>(i * channels)];
            cross += d * x;
            energy += d * d;
            reference += x * x;
        }
        const double score = energy > 0.0 ? cross / std::sqrt(energy * reference) : -1.0;
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

std::string decodeWhole(const std::string& path, MpegReader& reader) {
    if (!reader.open(path, 0, -1)) return "";
    auto raw = reader.rawReader();
    return raw ? mpegtest::readAll(*raw, 7001) : "";
}

struct EncodingCase {
    const char* name;
    int rate;
    int channels;
    const char* options;
};
void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }

// The same signal encoded twice: as the encoder writes it by default (with its
// information frame) and with that frame turned off.
class TaggedStream : public ::testing::TestWithParam<EncodingCase> {
protected:
    void SetUp() override {
        const EncodingCase& c = GetParam();
        frames_ = c.rate * 3 + 777;
        input_ = mpegtest::twoToneSignal(c.rate, c.channels, frames_, true);
        tagged_ = dir_.file("tagged.mp3");
        plain_ = dir_.file("plain.mp3");
        testsupport::writeFile(tagged_, mpegtest::encodeSamplesWithLame(dir_, input_, c.rate, c.channels, c.options));
        testsupport::writeFile(plain_,
                               mpegtest::encodeSamplesWithLame(dir_, input_, c.rate, c.channels,
                                                               std::string("-t ") + c.options));
        bytesPerFrame_ = 2 * c.channels;
    }

    ScratchDir dir_;
    int frames_ = 0;
    int bytesPerFrame_ = 0;
    std::vector<int16_t> input_;
    std::string tagged_;
    std::string plain_;
};

TEST_P(TaggedStream, PlaysExactlyTheEncodedSamples) {
    const int channels = GetParam().channels;
    MpegReader taggedReader, plainReader;
    const std::string tagged = decodeWhole(tagged_, taggedReader);
    const std::string plain = decodeWhole(plain_, plainReader);
    ASSERT_FALSE(plain.empty());

    // Same audio frames; the information frame is not one of them.
    EXPECT_EQ(taggedReader.frameCount(), plainReader.frameCount());
    // As long as the signal that went in, and the reader's length says so too.
    EXPECT_EQ(taggedReader.decodedBytes(), int64_t{frames_} * bytesPerFrame_);
    EXPECT_EQ(static_cast<int64_t>(tagged.size()), taggedReader.decodedBytes());
    EXPECT_EQ(taggedReader.rawReader()->length(), taggedReader.decodedBytes());

    // Sample for sample in place: the music starts at the first decoded sample.
    EXPECT_EQ(bestLag(tagged, input_, channels, 2400), 0);
    // And it is the plain stream's decode with the delay cut off: the skipped
    // frame left the decoder state of the frames after it untouched.
    const int delay = bestLag(plain, input_, channels, 2400);
    EXPECT_GT(delay, 1000);
    EXPECT_TRUE(tagged == plain.substr(static_cast<size_t>(delay) * bytesPerFrame_, tagged.size()));
}

TEST_P(TaggedStream, SeekThenReadEqualsReadingFromTheStart) {
    MpegReader reader;
    const std::string whole = decodeWhole(tagged_, reader);
    const int64_t total = static_cast<int64_t>(whole.size());
    ASSERT_GT(total, 100000);
    std::shared_ptr<kalderin::ByteSource> file = mpegtest::openInputFile(tagged_);
    RegionReader scanReader(*file, 0, -1);
    const StreamScan scan = scanStream(scanReader);
    ASSERT_TRUE(scan.skipsTagFrame);
    // The default lead decodes from the first audio frame on such short files;
    // a lead of one frame starts every seek at most a frame before the target.
    for (int64_t lead : {kSeekLeadBytes, int64_t{4608}}) {
        MpegRawReader raw(file, 0, -1, scan, FrameDecoder::create(), lead);
        for (int64_t position : {int64_t{0}, int64_t{1}, int64_t{bytesPerFrame_} * 1000 + 3, total / 2,
                                 total - 5000, int64_t{7}, total - 1}) {
            ASSERT_TRUE(raw.seek(position)) << position;
            const int32_t want = static_cast<int32_t>(std::min<int64_t>(4000, total - position));
            std::vector<uint8_t> buffer(4000);
            ASSERT_EQ(raw.read(buffer.data(), 4000), want) << position;
            EXPECT_TRUE(std::string(buffer.begin(), buffer.begin() + want) ==
                        whole.substr(static_cast<size_t>(position), static_cast<size_t>(want)))
                << "lead " << lead << " position " << position;
        }
        EXPECT_FALSE(raw.seek(total));
    }
}

TEST_P(TaggedStream, TheTagAgreesWithTheStreamItHeads) {
    const std::string bytes = testsupport::readFile(tagged_);
    std::shared_ptr<kalderin::ByteSource> file = mpegtest::openInputFile(plain_);
    RegionReader scanReader(*file, 0, -1);
    const StreamScan plainScan = scanStream(scanReader);
    EXPECT_FALSE(plainScan.skipsTagFrame);

    const auto header = decodeFrameHeader(kalderin::loadBe32(reinterpret_cast<const uint8_t*>(bytes.data())));
    ASSERT_TRUE(header);
    const auto tag = readInfoTag(reinterpret_cast<const uint8_t*>(bytes.data()),
                                 header->bodyLength() + 4, *header);
    ASSERT_TRUE(tag);
    EXPECT_TRUE(tag->hasGapless);
    EXPECT_EQ(tag->frames, plainScan.frameCount);
    // Delay and padding fill the frames up around the music.
    EXPECT_EQ(int64_t{tag->encoderDelay} + tag->padding + frames_,
              plainScan.frameCount * header->samplesPerFrame());
}

INSTANTIATE_TEST_SUITE_P(Encodings, TaggedStream,
                         ::testing::Values(EncodingCase{"ConstantRate", 44100, 2, "-b 128"},
                                           EncodingCase{"VariableRate", 44100, 2, "-V 2"},
                                           EncodingCase{"LowRateMono", 22050, 1, "-b 64"}),
                         [](const ::testing::TestParamInfo<EncodingCase>& info) {
                             return std::string(info.param.name);
                         });

// One stereo stream at a constant rate, encoded with and without the encoder's
// information frame; with a constant rate the first is the frame plus the second.
class HandMadeTags : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new ScratchDir();
        input_ = new std::vector<int16_t>(mpegtest::twoToneSignal(44100, 2, 44100 * 2 + 100, true));
        plain_ = new std::string(mpegtest::encodeSamplesWithLame(*dir_, *input_, 44100, 2, "-t -b 128"));
        tagged_ = new std::string(mpegtest::encodeSamplesWithLame(*dir_, *input_, 44100, 2, "-b 128"));
        MpegReader reader;
        const std::string path = dir_->file("plain.mp3");
        testsupport::writeFile(path, *plain_);
        plainDecode_ = new std::string(decodeWhole(path, reader));
        plainFrames_ = reader.frameCount();
    }
    static void TearDownTestSuite() {
        delete plainDecode_;
        delete tagged_;
        delete plain_;
        delete input_;
        delete dir_;
    }
    static std::string infoFrame() {
        EXPECT_EQ(tagged_->substr(tagged_->size() - plain_->size()), *plain_);
        return tagged_->substr(0, tagged_->size() - plain_->size());
    }

    static ScratchDir* dir_;
    static std::vector<int16_t>* input_;
    static std::string* plain_;
    static std::string* tagged_;
    static std::string* plainDecode_;
    static int64_t plainFrames_;
};
ScratchDir* HandMadeTags::dir_ = nullptr;
std::vector<int16_t>* HandMadeTags::input_ = nullptr;
std::string* HandMadeTags::plain_ = nullptr;
std::string* HandMadeTags::tagged_ = nullptr;
std::string* HandMadeTags::plainDecode_ = nullptr;
int64_t HandMadeTags::plainFrames_ = 0;

struct FrameCase {
    const char* name;
    std::string (*make)(const std::string& infoFrame);
    bool skipped;  // else it is a silent audio frame
};
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class FirstFrame : public HandMadeTags, public ::testing::WithParamInterface<FrameCase> {};

// Tags without an intact delay record are walked past and trim nothing; a frame
// without any tag is audio like every other.
TEST_P(FirstFrame, IsSkippedOnlyWhenItIsATag) {
    const FrameCase& c = GetParam();
    const std::string frame = c.make(infoFrame());
    const std::string path = dir_->file(std::string(c.name) + ".mp3");
    testsupport::writeFile(path, frame + *plain_);
    MpegReader reader;
    const std::string decoded = decodeWhole(path, reader);
    if (c.skipped) {
        EXPECT_EQ(reader.frameCount(), plainFrames_);
        EXPECT_TRUE(decoded == *plainDecode_);
    } else {
        EXPECT_EQ(reader.frameCount(), plainFrames_ + 1);
        ASSERT_EQ(decoded.size(), plainDecode_->size() + 4608);
        EXPECT_EQ(decoded.substr(0, 4608), std::string(4608, '\0'));
    }
    EXPECT_EQ(reader.decodedBytes(), static_cast<int64_t>(decoded.size()));
}

std::string withZeroBody(const std::string& frame) { return frame.substr(0, 4) + std::string(frame.size() - 4, '\0'); }

INSTANTIATE_TEST_SUITE_P(
    Frames, FirstFrame,
    ::testing::Values(FrameCase{"BrokenDelayRecord",
                                [](const std::string& f) {
                                    std::string g = f;
                                    g[g.find("LAME")] = 'l';
                                    return g;
                                },
                                true},
                      FrameCase{"XingAlone",
                                [](const std::string& f) { return withZeroBody(f).replace(36, 4, "Xing"); }, true},
                      FrameCase{"InfoWithFrameCountOnly",
                                [](const std::string& f) {
                                    std::string g = withZeroBody(f).replace(36, 4, "Info");
                                    g[43] = 1;
                                    g[47] = 100;
                                    return g;
                                },
                                true},
                      FrameCase{"Vbri", [](const std::string& f) { return withZeroBody(f).replace(36, 4, "VBRI"); },
                                true},
                      FrameCase{"NoTag", [](const std::string& f) { return withZeroBody(f); }, false}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

TEST_F(HandMadeTags, ACutStreamKeepsItsEndButNotTheDelay) {
    // The tag announces more frames than the cut file holds: the padding it
    // records belongs to frames that are gone.
    const std::string fullPath = dir_->file("full.mp3");
    const std::string cutPath = dir_->file("cut.mp3");
    testsupport::writeFile(fullPath, *tagged_);
    testsupport::writeFile(cutPath, tagged_->substr(0, tagged_->size() - 2000));
    MpegReader fullReader, cutReader;
    const std::string full = decodeWhole(fullPath, fullReader);
    const std::string cut = decodeWhole(cutPath, cutReader);
    ASSERT_LT(cutReader.frameCount(), fullReader.frameCount());
    EXPECT_EQ(bestLag(cut, *input_, 2, 2400), 0);
    const int64_t delayBytes = int64_t{bestLag(*plainDecode_, *input_, 2, 2400)} * 4;
    EXPECT_EQ(static_cast<int64_t>(cut.size()) + delayBytes, cutReader.frameCount() * 4608);
    EXPECT_TRUE(cut.substr(0, cut.size() - 3 * 4608) == full.substr(0, cut.size() - 3 * 4608));
}

}  // namespace
