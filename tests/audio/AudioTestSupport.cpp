// Helpers for the audio input tests.
#include "tests/audio/AudioTestSupport.h"

#include "tests/support/HostCommand.h"

#include <cstdlib>

#include "tests/support/TestFiles.h"

namespace audiotest {

// Each sample is reinterpreted as unsigned so its two's-complement bits stay intact, then written
// low byte first: -2 = 0xFFFE gives FE, FF.
std::vector<uint8_t> bytesOf16(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out;
    out.reserve(samples.size() * 2);
    for (int16_t s : samples) {
        uint16_t u = static_cast<uint16_t>(s);
        out.push_back(static_cast<uint8_t>(u & 0xFF));
        out.push_back(static_cast<uint8_t>(u >> 8));
    }
    return out;
}

std::string le16(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

std::string le32(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}

// The size field holds the body length without the pad byte. The pad goes in only when the body
// length is odd and pad is set, so an 11-byte body declares 11 and takes up 12.
RiffBuilder& RiffBuilder::chunk(const std::string& id, const std::string& body, bool pad) {
    body_ += id + le32(static_cast<uint32_t>(body.size())) + body;
    if (pad && (body.size() & 1)) body_.push_back('\0');
    return *this;
}

// Writes any declared size, whatever the body length, and never pads, so tests can build chunks
// whose header disagrees with their contents.
RiffBuilder& RiffBuilder::chunkWithSize(const std::string& id, uint32_t declaredSize, const std::string& body) {
    body_ += id + le32(declaredSize) + body;
    return *this;
}

RiffBuilder& RiffBuilder::fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t bytesPerSecond,
                              uint16_t blockAlign, uint16_t bits) {
    return chunk("fmt ", le16(tag) + le16(channels) + le32(rate) + le32(bytesPerSecond) + le16(blockAlign) + le16(bits));
}

RiffBuilder& RiffBuilder::pcmFmt(uint16_t channels, uint32_t rate, uint16_t bits) {
    // Block align is channels times bytes per sample; for stereo 16-bit at 44100 Hz that is 2 * 2
    // = 4, giving 44100 * 4 = 176400 bytes per second. Tag 1 is PCM.
    uint16_t align = static_cast<uint16_t>(channels * (bits / 8));
    return fmt(1, channels, rate, rate * align, align, bits);
}

RiffBuilder& RiffBuilder::data16(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> b = bytesOf16(samples);
    return chunk("data", std::string(b.begin(), b.end()));
}

std::string RiffBuilder::bytes(int64_t riffSize) const {
    // The default RIFF size counts the 4-byte form type plus every chunk, but not the "RIFF" tag
    // or the size field itself.
    uint32_t size = riffSize < 0 ? static_cast<uint32_t>(4 + body_.size()) : static_cast<uint32_t>(riffSize);
    return "RIFF" + le32(size) + form_ + body_;
}

bool run(const std::string& command) { return testsupport::runHostCommand(command); }

std::vector<int16_t> readRaw16(const std::string& path) {
    std::string b = testsupport::readFile(path);
    // An odd trailing byte is dropped by the integer division.
    std::vector<int16_t> out(b.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint8_t>(b[2 * i]) |
                                                            (static_cast<uint8_t>(b[2 * i + 1]) << 8)));
    return out;
}

}  // namespace audiotest
