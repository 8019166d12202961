// Decodes single MPEG audio frames to 16-bit PCM through libmpg123, one frame
// in, one frame out. The library never reads, seeks or trims on its own here.
#pragma once

#include <cstdint>
#include <memory>

struct mpg123_handle_struct;

namespace kalderin::mpeg {

class FrameDecoder {
public:
    // Null when the library cannot give a decoder.
    static std::unique_ptr<FrameDecoder> create();
    ~FrameDecoder();
    FrameDecoder(const FrameDecoder&) = delete;
    FrameDecoder& operator=(const FrameDecoder&) = delete;

    // Forgets all decoding state (bit reservoir, filter memories). A free-format
    // stream needs its body length without padding; 0 otherwise.
    void restart(int32_t freeFormatBody);
    int32_t freeFormatBody() const { return freeFormatBody_; }
    // Decodes one whole frame (header and body) into exactly `outBytes` bytes of
    // little-endian 16-bit PCM: whatever the decoder does not deliver is zero.
    void decode(const uint8_t* frame, int32_t frameBytes, uint8_t* out, int32_t outBytes);

private:
    explicit FrameDecoder(mpg123_handle_struct* handle) : handle_(handle) {}
    void reopen();

    mpg123_handle_struct* handle_;
    int32_t freeFormatBody_ = 0;
    bool open_ = false;
};

}  // namespace kalderin::mpeg
