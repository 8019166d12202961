// Raw reader of the 16-bit PCM a libsndfile decoder delivers, addressed by byte.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/RawByteReader.h"
#include "audio/SndfileDecoder.h"

namespace kalderin {

// 16-bit PCM from libsndfile, addressed by byte. A one-frame buffer carries the
// part of a frame that a byte position or a read length splits.
class SndfileRawReader final : public RawByteReader {
public:
    SndfileRawReader(std::unique_ptr<SndfileDecoder> handle, int channels, int64_t lengthBytes)
        : handle_(std::move(handle)), frameBytes_(2 * channels), length_(lengthBytes),
          frame_(static_cast<size_t>(channels)) {}

    int64_t length() override { return length_; }

    bool seek(int64_t position) override {
        if (!handle_ || position < 0 || position > length_) return false;
        frameLeft_ = 0;
        position_ = position;
        if (position == length_) return true;
        int64_t frame = position / frameBytes_;
        if (!handle_->seekFrame(frame)) {
            position_ = length_;
            return false;
        }
        int32_t inside = static_cast<int32_t>(position % frameBytes_);
        if (inside != 0) {
            if (!loadFrame()) return false;
            frameLeft_ = static_cast<int32_t>(frameBytes_) - inside;
        }
        return true;
    }

    int32_t read(uint8_t* buffer, int32_t bytes) override {
        if (!handle_) return 0;
        int64_t want = std::min<int64_t>(bytes, length_ - position_);
        if (want <= 0) return 0;
        int64_t done = 0;
        if (frameLeft_ > 0) {
            int64_t take = std::min<int64_t>(frameLeft_, want);
            std::memcpy(buffer, frameBytesPtr() + (frameBytes_ - frameLeft_), static_cast<size_t>(take));
            frameLeft_ -= static_cast<int32_t>(take);
            done += take;
        }
        int64_t wholeFrames = (want - done) / frameBytes_;
        if (wholeFrames > 0) {
            // The chain hands int-aligned buffers, so shorts can land there directly.
            sf_count_t got = handle_->readShort(reinterpret_cast<short*>(buffer + done), wholeFrames);
            if (got > 0) done += got * frameBytes_;
            if (got < wholeFrames) return finish(done);
        }
        int64_t rest = want - done;
        if (rest > 0 && loadFrame()) {
            std::memcpy(buffer + done, frameBytesPtr(), static_cast<size_t>(rest));
            frameLeft_ = static_cast<int32_t>(frameBytes_ - rest);
            done += rest;
        }
        return finish(done);
    }

private:
    bool loadFrame() { return handle_->readShort(frame_.data(), 1) == 1; }
    const uint8_t* frameBytesPtr() const { return reinterpret_cast<const uint8_t*>(frame_.data()); }
    int32_t finish(int64_t done) {
        position_ += done;
        return static_cast<int32_t>(done);
    }

    std::unique_ptr<SndfileDecoder> handle_;
    int64_t frameBytes_;
    int64_t length_;
    std::vector<short> frame_;
    int32_t frameLeft_ = 0;   // bytes of frame_ not yet delivered
    int64_t position_ = 0;    // byte position of the next delivered byte
};

}  // namespace kalderin
