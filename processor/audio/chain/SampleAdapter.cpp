// Raw bytes to samples; the bytes land in the top of the caller's buffer and are
// expanded forwards, so no second buffer is needed.
#include "audio/chain/SampleAdapter.h"

namespace kalderin {

int32_t SampleAdapter::readFully(uint8_t* into, int32_t bytes) {
    int32_t got = 0;
    while (got < bytes) {
        int32_t n = raw_.read(into + got, bytes - got);
        if (n <= 0) break;
        got += n;
    }
    return got;
}

int64_t Adapter8::length() { return raw_.length(); }

bool Adapter8::seek(int64_t sample) { return sample >= 0 && raw_.seek(sample); }

int32_t Adapter8::read(int32_t* buffer, int32_t samples) {
    if (samples <= 0) return 0;
    // Bytes go into the last quarter; writing int i never reaches byte i + 1 of it.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(buffer) + 3 * static_cast<size_t>(samples);
    int32_t got = readFully(bytes, samples);
    for (int32_t i = 0; i < got; ++i) buffer[i] = (static_cast<int32_t>(bytes[i]) - 128) * 256;
    return got;
}

int64_t Adapter16::length() { return raw_.length() / 2; }

bool Adapter16::seek(int64_t sample) {
    if (sample < 0 || sample > INT64_MAX / 2) return false;
    return raw_.seek(2 * sample);
}

int32_t Adapter16::read(int32_t* buffer, int32_t samples) {
    if (samples <= 0) return 0;
    // Bytes go into the upper half; writing int i never reaches the bytes of value i + 1.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(buffer) + 2 * static_cast<size_t>(samples);
    int32_t got = readFully(bytes, 2 * samples) / 2;
    for (int32_t i = 0; i < got; ++i) {
        uint16_t u = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        buffer[i] = static_cast<int16_t>(u);
    }
    return got;
}

std::unique_ptr<SampleAdapter> makeSampleAdapter(RawByteReader& raw, int sourceBits) {
    if (sourceBits == 8) return std::make_unique<Adapter8>(raw);
    return std::make_unique<Adapter16>(raw);
}

}  // namespace kalderin
