// Helpers for the audio input tests: in-memory raw readers, RIFF builders, sox calls.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "audio/RawByteReader.h"

namespace audiotest {

// A raw PCM reader over bytes in memory; a seek past the end fails.
class MemoryRawReader final : public kalderin::RawByteReader {
public:
    explicit MemoryRawReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    int64_t length() override { return static_cast<int64_t>(bytes_.size()); }
    bool seek(int64_t position) override {
        if (position < 0 || position > length()) return false;
        position_ = position;
        return true;
    }
    int32_t read(uint8_t* buffer, int32_t bytes) override {
        int64_t n = std::min<int64_t>(bytes, length() - position_);
        if (n <= 0) return 0;
        std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(n));
        position_ += n;
        return static_cast<int32_t>(n);
    }

private:
    std::vector<uint8_t> bytes_;
    int64_t position_ = 0;
};

std::vector<uint8_t> bytesOf16(const std::vector<int16_t>& samples);

// Builds RIFF files chunk by chunk; odd-sized chunks get their pad byte unless told not to.
class RiffBuilder {
public:
    explicit RiffBuilder(const std::string& form = "WAVE") : form_(form) {}
    RiffBuilder& chunk(const std::string& id, const std::string& body, bool pad = true);
    RiffBuilder& chunkWithSize(const std::string& id, uint32_t declaredSize, const std::string& body);
    // "fmt " with the given fields (16 bytes, or 18 with an extra-size field).
    RiffBuilder& fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t bytesPerSecond, uint16_t blockAlign,
                     uint16_t bits);
    RiffBuilder& pcmFmt(uint16_t channels, uint32_t rate, uint16_t bits);
    RiffBuilder& data16(const std::vector<int16_t>& samples);
    // The file; riffSize < 0 computes the right RIFF size.
    std::string bytes(int64_t riffSize = -1) const;

private:
    std::string form_;
    std::string body_;
};

std::string le16(uint16_t v);
std::string le32(uint32_t v);

// Runs a shell command; true when it exits 0.
bool run(const std::string& command);
// Interleaved 16-bit little-endian samples of a raw file.
std::vector<int16_t> readRaw16(const std::string& path);

}  // namespace audiotest
