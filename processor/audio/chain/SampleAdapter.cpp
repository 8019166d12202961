// Raw bytes to samples; the bytes land in the top of the caller's buffer and are
// expanded forwards, so no second buffer is needed.
#include "audio/chain/SampleAdapter.h"

#include <algorithm>
#include <bit>
#include <cstring>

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

namespace {
int32_t from8(uint8_t byte) { return (static_cast<int32_t>(byte) - 128) * 256; }
int32_t from16(const uint8_t* bytes) {
    return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)));
}

// Widening steps over byte and int ranges that do not overlap. The fixed-length
// inner loops let the compiler use vector instructions.
void widen8(const uint8_t* __restrict src, int32_t* __restrict dst, int32_t n) {
    int32_t i = 0;
    for (; i + 16 <= n; i += 16)
        for (int j = 0; j < 16; ++j) dst[i + j] = from8(src[i + j]);
    for (; i < n; ++i) dst[i] = from8(src[i]);
}
void widen16(const uint8_t* __restrict src, int32_t* __restrict dst, int32_t n) {
    if constexpr (std::endian::native == std::endian::little) {
        int32_t i = 0;
        for (; i + 16 <= n; i += 16)
            for (int j = 0; j < 16; ++j) {
                int16_t v;
                std::memcpy(&v, src + 2 * (i + j), 2);
                dst[i + j] = v;
            }
        for (; i < n; ++i) {
            int16_t v;
            std::memcpy(&v, src + 2 * i, 2);
            dst[i] = v;
        }
    } else {
        for (int32_t i = 0; i < n; ++i) dst[i] = from16(src + 2 * i);
    }
}
}  // namespace

int64_t Adapter8::length() { return raw_.length(); }

bool Adapter8::seek(int64_t sample) { return sample >= 0 && raw_.seek(sample); }

int32_t Adapter8::read(int32_t* buffer, int32_t samples) {
    if (samples <= 0) return 0;
    // Bytes go into the last quarter; writing int i never reaches byte i + 1 of it.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(buffer) + 3 * static_cast<size_t>(samples);
    int32_t got = readFully(bytes, samples);
    // Forwards in blocks whose ints end before their bytes begin: sample i's int ends
    // at byte 4i + 4 and its byte sits at 3n + i, so a block of k from i is safe while
    // 4(i + k) <= 3n + i, that is k <= (3n - 3i) / 4.
    for (int32_t i = 0; i < got;) {
        int32_t k = std::min((3 * (samples - i)) / 4, got - i);
        if (k < 1) {  // the last value shares bytes with its own int: read, then write
            buffer[i] = from8(bytes[i]);
            ++i;
            continue;
        }
        widen8(bytes + i, buffer + i, k);
        i += k;
    }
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
    // Forwards in blocks that don't overlap their source: value i's int ends at byte
    // 4i + 4 and its bytes start at 2n + 2i, so k values from i are safe while
    // 4(i + k) <= 2n + 2i, that is k <= (n - i) / 2.
    for (int32_t i = 0; i < got;) {
        int32_t k = std::min((samples - i) / 2, got - i);
        if (k < 1) {  // the last value shares bytes with its own int: read, then write
            buffer[i] = from16(bytes + 2 * i);
            ++i;
            continue;
        }
        widen16(bytes + 2 * i, buffer + i, k);
        i += k;
    }
    return got;
}

std::unique_ptr<SampleAdapter> makeSampleAdapter(RawByteReader& raw, int sourceBits) {
    if (sourceBits == 8) return std::make_unique<Adapter8>(raw);
    return std::make_unique<Adapter16>(raw);
}

}  // namespace kalderin
