// Fixture builders for the MPEG reader tests.
#include "tests/support/HostCommand.h"
#include "tests/audio/mpeg/MpegFixtures.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace mpegtest {

// Each channel sums a tone at 220 Hz plus 110 Hz per channel index and a 1375 Hz tone
// phase-shifted by the channel index. The optional noise comes from a linear congruential
// generator always seeded with 12345, so equal arguments give equal samples.
std::vector<int16_t> twoToneSignal(int rate, int channels, int frames, bool noise) {
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * channels);
    uint32_t state = 12345;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            const double t = static_cast<double>(i) / rate;
            double v = 6000.0 * std::sin(2 * M_PI * (220.0 + 110.0 * c) * t) +
                       3000.0 * std::sin(2 * M_PI * 1375.0 * t + c);
            if (noise) {
                state = state * 1664525u + 1013904223u;
                // The top 12 bits give 0..4095, so the noise lies in [-4096, 4094]. With the
                // tones' peak of 9000 the sum stays within int16.
                v += static_cast<double>(static_cast<int32_t>(state >> 20) - 2048) * 2.0;
            }
            pcm[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(std::lround(v));
        }
    return pcm;
}

// Each call reuses the same two file names in `dir`, so it replaces the files of an earlier call.
// The paths are single-quoted for the shell, and a failing lame run throws runtime_error with the
// command in its message.
std::string encodeSamplesWithLame(const testsupport::ScratchDir& dir, const std::vector<int16_t>& interleaved,
                                  int rate, int channels, const std::string& lameOptions) {
    const std::string wav = dir.file("lame-in.wav");
    const std::string mp3 = dir.file("lame-out.mp3");
    testsupport::writeWav16(wav, interleaved, rate, channels);
    const std::string command = "lame --quiet " + lameOptions + " '" + wav + "' '" + mp3 + "'";
    if (!testsupport::runHostCommand(command)) throw std::runtime_error("lame failed: " + command);
    return testsupport::readFile(mp3);
}

std::string encodeWithLame(const testsupport::ScratchDir& dir, int rate, int channels, int frames,
                           const std::string& lameOptions) {
    // The noise-free signal is encoded with "-t" put before the caller's options, the same flag
    // the information-frame tests use for the stream without that frame.
    return encodeSamplesWithLame(dir, twoToneSignal(rate, channels, frames, false), rate, channels,
                                 "-t " + lameOptions);
}

// The word is written big-endian: 0xFFFB9064 becomes FF FB 90 64.
std::string headerBytes(uint32_t word) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((word >> shift) & 0xFF));
    return s;
}

namespace {

// Appends bits most significant first.
class BitWriter {
public:
    explicit BitWriter(size_t bytes) : data_(bytes, '\0') {}
    void put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            // bit_/8 picks the byte and 0x80 >> (bit_ % 8) the bit, so bit_ 4 sets 0x08 of byte 0.
            // Only ones are ORed in; zeros come from the zero-filled buffer.
            if ((value >> i) & 1u) data_[bit_ / 8] = static_cast<char>(data_[bit_ / 8] | (0x80 >> (bit_ % 8)));
            ++bit_;
        }
    }
    const std::string& bytes() const { return data_; }

private:
    std::string data_;
    size_t bit_ = 0;
};

}  // namespace

// The body holds 32 four-bit allocations (only subband 0 is nonzero), one 6-bit scale factor and
// 12 four-bit samples: 182 bits. The rest of the 412 bytes stay zero, and with the 4-byte header
// each frame is 416 bytes.
std::string layerOneFrames(int count) {
    // 384 kbit/s at 44100 Hz: (12000 * 384 / 44100) * 4 = 416 bytes, no padding.
    const uint32_t header = 0xFFFFC0C0;  // MPEG-1, layer I, no CRC, mono
    std::string out;
    for (int f = 0; f < count; ++f) {
        BitWriter body(412);
        body.put(3, 4);  // subband 0: 4 bits per sample
        for (int sb = 1; sb < 32; ++sb) body.put(0, 4);
        body.put(12, 6);  // its scale factor
        for (int s = 0; s < 12; ++s) body.put(13, 4);
        out += headerBytes(header) + body.bytes();
    }
    return out;
}

std::string silentLayerTwoFrames(int count) {
    // 192 kbit/s at 48000 Hz: 144000 * 192 / 48000 = 576 bytes, no padding.
    const uint32_t header = 0xFFFDA400;  // MPEG-1, layer II, no CRC, stereo
    std::string out;
    // Each frame is the 4-byte header plus 572 zero bytes, the 576 computed above.
    for (int f = 0; f < count; ++f) out += headerBytes(header) + std::string(572, '\0');
    return out;
}

std::string id3v2Tag(uint32_t bodyBytes) {
    std::string tag = "ID3";
    tag.push_back(3);  // version 2.3
    tag.push_back(0);  // revision
    tag.push_back(0);  // flags
    // The size goes into four 7-bit groups, high first: 200 becomes 0, 0, 1, 0x48.
    for (int shift = 21; shift >= 0; shift -= 7) tag.push_back(static_cast<char>((bodyBytes >> shift) & 0x7F));
    std::string body(bodyBytes, 'x');
    // A header-shaped word every 97 bytes puts false frame starts inside the tag body.
    for (uint32_t i = 0; i + 4 <= bodyBytes; i += 97) body.replace(i, 4, headerBytes(0xFFFB9064));
    return tag + body;
}

namespace {
void put32le(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
}  // namespace

std::string waveWrapper(const std::string& payload, bool factChunk) {
    std::string fmt = "fmt ";
    // The declared size 30 covers the 16 bytes that follow and the 14 zero bytes after them.
    put32le(fmt, 30);
    fmt += std::string("\x55\x00\x02\x00\x44\xAC\x00\x00\x00\x3E\x00\x00\x01\x00\x00\x00", 16);
    fmt += std::string(14, '\0');
    std::string fact;
    if (factChunk) {
        fact = "fact";
        put32le(fact, 4);
        put32le(fact, 12345);
    }
    std::string data = "data";
    put32le(data, static_cast<uint32_t>(payload.size()));
    std::string body = "WAVE" + fmt + fact + data + payload;
    std::string riff = "RIFF";
    // The RIFF size counts everything after its own 8 header bytes: the "WAVE" form type and all
    // chunks.
    put32le(riff, static_cast<uint32_t>(body.size()));
    return riff + body;
}

std::string readAll(kalderin::RawByteReader& reader, int piece) {
    std::string out;
    std::vector<uint8_t> buffer(static_cast<size_t>(piece));
    for (;;) {
        // Reading stops at the first result of zero or less, so a failed read ends the string just
        // as the end of the stream does.
        const int32_t n = reader.read(buffer.data(), piece);
        if (n <= 0) break;
        out.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(n));
    }
    return out;
}

}  // namespace mpegtest
