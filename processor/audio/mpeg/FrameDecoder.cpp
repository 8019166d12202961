// libmpg123 in feed mode, configured to decode exactly the frames it is given.
#include "audio/mpeg/FrameDecoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace kalderin::mpeg {

namespace {

bool libraryReady() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = mpg123_init() == MPG123_OK; });
    return ready;
}

bool configure(mpg123_handle* h) {
    // Frames come whole and already found: no read-ahead, no resync of its own,
    // no gapless trimming, no info-frame skipping, no resampling, no chatter.
    const long flags = MPG123_QUIET | MPG123_NO_READAHEAD | MPG123_NO_RESYNC | MPG123_IGNORE_INFOFRAME |
                       MPG123_SKIP_ID3V2 | MPG123_IGNORE_STREAMLENGTH | MPG123_FORCE_ENDIAN;
    if (mpg123_param(h, MPG123_FLAGS, flags, 0) != MPG123_OK) return false;
    if (mpg123_param(h, MPG123_DOWN_SAMPLE, 0, 0) != MPG123_OK) return false;
    if (mpg123_format_none(h) != MPG123_OK) return false;
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        if (mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK) return false;
    return true;
}

}  // namespace

std::unique_ptr<FrameDecoder> FrameDecoder::create() {
    if (!libraryReady()) return nullptr;
    int error = 0;
    mpg123_handle* h = mpg123_new(nullptr, &error);
    if (!h) return nullptr;
    if (!configure(h)) {
        mpg123_delete(h);
        return nullptr;
    }
    return std::unique_ptr<FrameDecoder>(new FrameDecoder(h));
}

FrameDecoder::~FrameDecoder() {
    if (open_) mpg123_close(handle_);
    mpg123_delete(handle_);
}

void FrameDecoder::reopen() {
    if (open_) mpg123_close(handle_);
    mpg123_param(handle_, MPG123_FREEFORMAT_SIZE, freeFormatBody_ > 0 ? freeFormatBody_ : -1, 0);
    open_ = mpg123_open_feed(handle_) == MPG123_OK;
}

void FrameDecoder::restart(int32_t freeFormatBody) {
    freeFormatBody_ = freeFormatBody;
    reopen();
}

void FrameDecoder::decode(const uint8_t* frame, int32_t frameBytes, uint8_t* out, int32_t outBytes) {
    int32_t filled = 0;
    if (open_ && mpg123_feed(handle_, frame, static_cast<size_t>(frameBytes)) == MPG123_OK) {
        // One frame in gives one frame out; a second one would mean the library
        // saw the bytes differently, and its state is then thrown away.
        int frames = 0;
        for (int guard = 0; guard < 8; ++guard) {
            off_t number = 0;
            unsigned char* audio = nullptr;
            size_t bytes = 0;
            const int result = mpg123_decode_frame(handle_, &number, &audio, &bytes);
            if (result == MPG123_NEW_FORMAT) continue;
            if (result == MPG123_NEED_MORE) break;
            if (result != MPG123_OK || ++frames > 1) {
                reopen();
                break;
            }
            const int32_t n = static_cast<int32_t>(std::min<size_t>(bytes, static_cast<size_t>(outBytes)));
            if (audio && n > 0) std::memcpy(out, audio, static_cast<size_t>(n));
            filled = n;
        }
    }
    std::memset(out + filled, 0, static_cast<size_t>(outBytes - filled));
}

}  // namespace kalderin::mpeg
