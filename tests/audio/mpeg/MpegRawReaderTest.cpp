// Decoder restarts in the middle of a layer III stream: the frames fed ahead of
// the first decoded one give it its bit reservoir and filter memories.
#include <gtest/gtest.h>

#include "audio/mpeg/MpegRawReader.h"
#include "audio/mpeg/RegionReader.h"
#include "audio/mpeg/StreamScan.h"
#include "tests/audio/mpeg/MpegFixtures.h"

using namespace kalderin::mpeg;

namespace {

TEST(MpegRawReader, RestartWithoutLeadDecodesExactly) {
    testsupport::ScratchDir dir;
    // 128 kbit/s stereo: frames reach back into the two frames before them.
    const std::string path = dir.file("restart.mp3");
    testsupport::writeFile(path, mpegtest::encodeWithLame(dir, 44100, 2, 44100 * 3, "-b 128"));
    std::shared_ptr<kalderin::ByteSource> file = mpegtest::openInputFile(path);
    ASSERT_TRUE(file);
    RegionReader scanReader(*file, 0, -1);
    const StreamScan scan = scanStream(scanReader);
    ASSERT_GT(scan.frameCount, 100);

    MpegRawReader fromStart(file, 0, -1, scan, FrameDecoder::create());
    const std::string reference = mpegtest::readAll(fromStart, 9000);
    ASSERT_EQ(static_cast<int64_t>(reference.size()), scan.decodedBytes);

    for (int64_t frame : {int64_t{40}, int64_t{77}, int64_t{101}}) {
        MpegRawReader restarted(file, 0, -1, scan, FrameDecoder::create(), 0);
        ASSERT_TRUE(restarted.seek(frame * 4608));
        std::vector<uint8_t> buffer(4608 * 4);
        ASSERT_EQ(restarted.read(buffer.data(), 4608 * 4), 4608 * 4);
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()),
                  reference.substr(static_cast<size_t>(frame * 4608), 4608 * 4))
            << "frame " << frame;
    }
}

}  // namespace
