/*
 * Presents registered in-memory samples as a format reader. Each raw reader shares the audio and
 * walks it byte by byte, giving each 16-bit sample low byte first.
 */
#include "audio/MemoryFormatReader.h"

#include <algorithm>

namespace kalderin {

namespace {

class MemoryByteReader final : public RawByteReader {
public:
    explicit MemoryByteReader(std::shared_ptr<const MemoryAudio> audio) : audio_(std::move(audio)) {}

    int64_t length() override { return static_cast<int64_t>(audio_->samples.size()) * 2; }
    bool seek(int64_t position) override {
        if (position < 0 || position > length()) return false;
        position_ = position;
        return true;
    }
    int32_t read(uint8_t* buffer, int32_t bytes) override {
        // A negative request reads nothing; the count is cut at the end, so a reader at its length
        // returns 0.
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(std::max(bytes, 0), length() - position_));
        for (int32_t i = 0; i < n; ++i, ++position_) {
            // Byte position p belongs to sample p / 2: even positions give its low byte and odd
            // ones its high byte, so 0x1234 reads as 0x34, then 0x12.
            const auto sample = static_cast<uint16_t>(audio_->samples[static_cast<size_t>(position_ / 2)]);
            buffer[i] = static_cast<uint8_t>(position_ % 2 == 0 ? sample & 0xFF : sample >> 8);
        }
        return n;
    }

private:
    std::shared_ptr<const MemoryAudio> audio_;
    int64_t position_ = 0;
};

}  // namespace

std::unique_ptr<RawByteReader> MemoryFormatReader::rawReader(std::string&) {
    return std::make_unique<MemoryByteReader>(audio_);
}

SourceFormat MemoryFormatReader::sourceFormat() const {
    SourceFormat format;
    format.rate = audio_->rate;
    format.channels = audio_->channels;
    format.bits = 16;
    // Zero channels give length 0 rather than a division by zero; a trailing partial frame is
    // dropped.
    format.lengthFrames = audio_->channels ? static_cast<int64_t>(audio_->samples.size() / audio_->channels) : 0;
    format.fileSize = static_cast<int64_t>(audio_->samples.size()) * 2;
    return format;
}

}  // namespace kalderin
