// A format-independent decoder: picks a reader by extension and delivers the audio
// in a requested output format (rate, channels, 8/16/32 bits) through a conversion chain.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/FormatReader.h"
#include "audio/RawByteReader.h"
#include "audio/SourceKind.h"
#include "audio/chain/ChainSink.h"

namespace kalderin {

class AudioFile {
public:
    AudioFile() = default;
    ~AudioFile();
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    // Chooses the reader by extension and checks the file.
    bool identify(const std::string& path);
    // Validates the request and builds the conversion chain.
    bool set_output_format(uint32_t rate, uint16_t channels, uint16_t bits);
    // close, identify, set_output_format.
    bool open(const std::string& path, uint32_t rate, uint16_t channels, uint16_t bits);

    // Output frames of the converted stream.
    int64_t length() const { return totalFrames_; }
    bool seek(int64_t frame);
    // Reads up to `frames` output frames (block align bytes each); returns the count.
    int32_t read(void* buffer, int32_t frames);
    void close();
    // Decodes the whole stream once into mono 16-bit samples at each of `rates`: one
    // conversion chain per rate, all over this file's own raw reader, read in step.
    // out[i] receives exactly the length of the chain for rates[i]. False, with `out`
    // emptied, when a chain cannot be made or the reader delivers less than the
    // chains' lengths. `afterBlock` runs after every block and may throw. Afterwards
    // the output (and position) start again from the first frame.
    bool decodeWhole(const std::vector<uint32_t>& rates, std::vector<std::vector<int16_t>>& out,
                     const std::function<void()>& afterBlock);
    // Drops the chain and raw reader, keeping the identification.
    void release_output();
    std::string error_text() const { return error_; }

    bool isIdentified() const { return identified_; }
    bool isOpened() const { return opened_; }
    SourceKind kind() const { return kind_; }
    int64_t fileSize() const { return source_.fileSize; }
    // The decoded source: a host can ask for exactly this as output to get the file
    // at its own rate and channel count (as 16-bit).
    uint32_t sourceRate() const { return source_.rate; }
    uint16_t sourceChannels() const { return source_.channels; }
    uint16_t sourceBits() const { return source_.bits; }
    int64_t sourceLength() const { return source_.lengthFrames; }
    uint32_t outputRate() const { return outRate_; }
    uint16_t outputChannels() const { return outChannels_; }
    uint16_t outputBits() const { return outBits_; }
    uint32_t outputBlockAlign() const { return outBlockAlign_; }
    uint32_t outputBytesPerSecond() const { return outBytesPerSecond_; }

private:
    bool fail(const char* text);
    bool identifyAs(SourceKind kind, const std::string& path);
    bool identifyWave(const std::string& path);

    bool opened_ = false;
    bool lastSeekOk_ = false;
    int64_t totalFrames_ = 0;
    int64_t position_ = 0;
    std::unique_ptr<RawByteReader> raw_;
    std::unique_ptr<ChainSink> chain_;
    std::unique_ptr<FormatReader> reader_;
    bool identified_ = false;
    SourceKind kind_ = SourceKind::None;
    SourceFormat source_;
    uint32_t outRate_ = 0;
    uint16_t outChannels_ = 0;
    uint16_t outBits_ = 0;
    uint32_t outBytesPerSecond_ = 0;
    uint32_t outBlockAlign_ = 0;
    std::string error_;
};

}  // namespace kalderin
