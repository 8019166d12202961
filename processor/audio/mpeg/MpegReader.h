// MPEG audio (layers I-III, MPEG-1/2/2.5) from a whole file or a byte region of
// one: finds the frames, measures the decoded length, and serves decoded PCM.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "audio/RawByteReader.h"

namespace kalderin {

class MpegReader {
public:
    MpegReader();
    ~MpegReader();
    MpegReader(const MpegReader&) = delete;
    MpegReader& operator=(const MpegReader&) = delete;

    // Opens the file and scans the stream in [regionStart, regionStart + regionLength)
    // (regionLength < 0: to the end of the file). Returns isOpen().
    bool open(const std::string& path, int64_t regionStart, int64_t regionLength);
    // The file opened and the decoder was made.
    bool isOpen() const;
    // No frame was found, or the stream has no channels.
    bool isBad() const;

    int32_t sampleRate() const;     // of the first frame
    int32_t channels() const;       // of the first frame
    int64_t frameCount() const;     // audio frames found by the scan
    int64_t decodedBytes() const;   // 16-bit PCM bytes played: without a leading
                                    // information frame, encoder delay and padding
    int64_t fileSize() const;

    // A new reader of the decoded PCM (16-bit little-endian, interleaved), or null
    // when the stream is bad.
    std::unique_ptr<RawByteReader> rawReader();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace kalderin
