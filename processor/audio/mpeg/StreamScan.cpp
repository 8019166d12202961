// Length scan of an MPEG audio stream.
#include "audio/mpeg/StreamScan.h"

#include <algorithm>
#include <array>

#include "audio/mpeg/FrameStream.h"

namespace kalderin::mpeg {

PlayedSamples playedSamples(int64_t frames, int32_t samplesPerFrame, const InfoTag& tag) {
    const int64_t total = frames * samplesPerFrame;
    if (!tag.hasGapless) return {0, total};
    // The decoder's own delay comes on top of the encoder's at both ends. The
    // padding is only where the tag says when the stream has the frames it announces.
    const int64_t begin = int64_t{tag.encoderDelay} + kDecoderDelaySamples;
    const int64_t end =
        tag.frames == frames ? std::min(total, total - tag.padding + kDecoderDelaySamples) : total;
    if (begin >= end) return {0, total};
    return {begin, end - begin};
}

StreamScan scanStream(RegionReader& reader) {
    FrameStream stream(reader);
    stream.restart();
    StreamFrame frame;
    if (!stream.nextHeader(frame)) return {};
    StreamScan scan;
    scan.sampleRate = frame.header.sampleRate();
    scan.channels = frame.header.channels();
    const int32_t samplesPerFrame = frame.header.samplesPerFrame();

    std::array<uint8_t, kMaxFrameBytes> first{};
    stream.readFrame(frame, first.data());
    const std::optional<InfoTag> found = readInfoTag(first.data(), frame.frameBytes(), frame.header);
    scan.skipsTagFrame = found.has_value();
    const InfoTag tag = found.value_or(InfoTag{});
    int64_t bytes = 0;
    if (!scan.skipsTagFrame) {
        ++scan.frameCount;
        bytes += frame.header.decodedBytes();
    }
    while (stream.nextHeader(frame)) {
        ++scan.frameCount;
        bytes += frame.header.decodedBytes();
        stream.skipBody(frame);
    }
    // An information frame with no audio after it is no stream.
    if (scan.frameCount == 0) return {};
    scan.found = true;

    const PlayedSamples played = playedSamples(scan.frameCount, samplesPerFrame, tag);
    const int64_t bytesPerSample = 2 * int64_t{scan.channels};
    const int64_t trailing = scan.frameCount * samplesPerFrame - played.skip - played.count;
    scan.leadingBytes = played.skip * bytesPerSample;
    scan.decodedBytes = std::max<int64_t>(0, bytes - scan.leadingBytes - trailing * bytesPerSample);
    return scan;
}

}  // namespace kalderin::mpeg
