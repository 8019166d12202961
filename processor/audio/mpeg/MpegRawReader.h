// The decoded PCM of an MPEG audio stream as a raw byte reader: reads decode
// frame by frame, seeks restart the stream and decode up to the target. What
// it serves is the played part the scan measured: a leading information frame
// is walked past, and positions count from the music start.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "audio/RawByteReader.h"
#include "audio/ByteSource.h"
#include "audio/mpeg/FrameDecoder.h"
#include "audio/mpeg/FrameStream.h"
#include "audio/mpeg/RegionReader.h"
#include "audio/mpeg/StreamScan.h"

namespace kalderin::mpeg {

// Decoded bytes a seek starts decoding ahead of its target, so that the decoder
// state has settled when the target frame comes.
inline constexpr int64_t kSeekLeadBytes = 0x120000;

class MpegRawReader : public RawByteReader {
public:
    // `scan` is the open scan of the same region. `seekLead` is how far before a
    // seek target decoding starts.
    MpegRawReader(std::shared_ptr<ByteSource> source, int64_t regionStart, int64_t regionLength,
                  const StreamScan& scan, std::unique_ptr<FrameDecoder> decoder, int64_t seekLead = kSeekLeadBytes);

    int64_t length() override { return totalBytes_; }
    bool seek(int64_t position) override;
    int32_t read(uint8_t* buffer, int32_t bytes) override;

private:
    // Restarts the stream and decodes up to the frame that holds `position`,
    // counted in decoded bytes of all audio frames.
    bool restartAt(int64_t position);
    // Feeds the frames just before the first decoded one, so a layer III frame
    // finds the bit reservoir it refers back to.
    void primeDecoder(const StreamFrame& first);
    // Decodes the frame `nextHeader` just returned into the frame buffer.
    void decodeCurrent(const StreamFrame& frame);
    // Moves to the next frame and decodes it; false at the end of the stream.
    bool advance();

    struct PastFrame {
        int64_t offset = 0;
        int32_t frameBytes = 0;
        int32_t decodedBytes = 0;
        int32_t mainDataBytes = 0;
    };
    static constexpr int32_t kPastFrames = 32;

    std::shared_ptr<ByteSource> source_;
    RegionReader reader_;
    FrameStream stream_;
    std::unique_ptr<FrameDecoder> decoder_;
    bool skipsTagFrame_;
    int64_t leadingBytes_;  // decoded bytes before the played part
    int64_t totalBytes_;    // length of the played part
    int64_t endBytes_;      // where the played part ends, in decoded bytes of all frames
    int64_t seekLead_;

    std::array<uint8_t, kMaxFrameBytes> frameBytes_{};
    std::array<uint8_t, 4608> pcm_{};   // the current decoded frame
    int32_t pcmFill_ = 0;
    int32_t pcmPosition_ = 0;
    int64_t frameStart_ = 0;            // decoded offset of the current frame
    bool started_ = false;
    bool ended_ = true;

    std::array<PastFrame, kPastFrames> past_{};
    int32_t pastCount_ = 0;
    int32_t pastNext_ = 0;
};

}  // namespace kalderin::mpeg
