// The sink spreads h stage channels over o >= h output channels (a mono value to
// all; extra channel k copies channel (k - h) mod h) and converts the width: 8 bits
// writes (x >> 8) - 128, 16 bits the low 16 bits of x, 32 bits x itself, unscaled.
#include "audio/chain/ChainSink.h"

#include <cstring>

namespace kalderin {

ChainSink::ChainSink(std::unique_ptr<ChainStage> stage, int outputChannels, int outputBits)
    : stage_(std::move(stage)), outputChannels_(outputChannels), outputBits_(outputBits),
      bufferFrames_(chainBufferFrames(stage_->channels())),
      buffer_(static_cast<size_t>(bufferFrames_) * static_cast<size_t>(stage_->channels())) {}

int32_t ChainSink::read(uint8_t* out, int32_t frames) {
    const size_t frameBytes = static_cast<size_t>(outputChannels_) * static_cast<size_t>(outputBits_ / 8);
    int32_t done = 0;
    while (done < frames) {
        int32_t got = stage_->read(buffer_.data(), std::min(frames - done, bufferFrames_));
        if (got <= 0) break;
        convert(buffer_.data(), got, out + static_cast<size_t>(done) * frameBytes);
        done += got;
    }
    return done;
}

namespace {
inline void put(uint8_t*& out, int32_t x, int bits) {
    switch (bits) {
        case 8: *out++ = static_cast<uint8_t>((x >> 8) - 128); break;
        case 16: {
            int16_t v = static_cast<int16_t>(static_cast<uint16_t>(x));
            std::memcpy(out, &v, 2);
            out += 2;
            break;
        }
        default:
            std::memcpy(out, &x, 4);
            out += 4;
            break;
    }
}
}  // namespace

namespace {
void narrow16(const int32_t* __restrict in, uint8_t* __restrict out, int64_t n) {
    // Host-order 16-bit values, as the other widths are written; the fixed-length
    // inner loop vectorises.
    int64_t i = 0;
    for (; i + 16 <= n; i += 16)
        for (int j = 0; j < 16; ++j) {
            int16_t v = static_cast<int16_t>(static_cast<uint16_t>(in[i + j]));
            std::memcpy(out + 2 * (i + j), &v, 2);
        }
    for (; i < n; ++i) {
        int16_t v = static_cast<int16_t>(static_cast<uint16_t>(in[i]));
        std::memcpy(out + 2 * i, &v, 2);
    }
}
}  // namespace

void ChainSink::convert(const int32_t* in, int32_t frames, uint8_t* out) const {
    const int h = stage_->channels();
    const int o = outputChannels_;
    const int bits = outputBits_;
    if (h == o && bits == 16) {
        narrow16(in, out, static_cast<int64_t>(frames) * h);
        return;
    }
    for (int32_t f = 0; f < frames; ++f, in += h) {
        if (h == o) {
            for (int c = 0; c < o; ++c) put(out, in[c], bits);
        } else if (h == 1) {
            for (int c = 0; c < o; ++c) put(out, in[0], bits);
        } else {
            for (int c = 0; c < h; ++c) put(out, in[c], bits);
            for (int k = h; k < o; ++k) put(out, in[(k - h) % h], bits);
        }
    }
}

}  // namespace kalderin
