// Decoded PCM of a compressed WAVE "data" chunk, through a compression-manager
// stream. The codec only decodes forwards, so a seek backwards starts a fresh stream
// at the data start and decodes forwards again.
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <msacm.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/CompressedWaveCodec.h"
#include "audio/InputFile.h"
#include "audio/RawByteReader.h"
#include "audio/WaveAcceptance.h"

namespace kalderin {

class AcmStreamReader final : public RawByteReader {
public:
    // Opens the decoding stream from the file's format to `shape` at the file's rate.
    // When the stream cannot be opened the user is told (acmMessageBox) and the reader
    // stays inert: seeks fail, reads return 0.
    AcmStreamReader(std::unique_ptr<InputFile> file, const WaveStream& stream, DecodedPcmShape shape,
                    int64_t lengthBytes);
    ~AcmStreamReader() override;
    AcmStreamReader(const AcmStreamReader&) = delete;
    AcmStreamReader& operator=(const AcmStreamReader&) = delete;

    int64_t length() override { return length_; }
    bool seek(int64_t position) override;
    int32_t read(uint8_t* buffer, int32_t bytes) override;

private:
    // Opens the stream and prepares the buffer and its header; false (and no stream)
    // on failure.
    bool openStream();
    void closeStream();
    // Back to the data start with a codec in its initial state.
    void restart();
    // Decodes the block after the current one; false when the stream has ended.
    bool decodeNextBlock();
    int64_t position() const { return blockStart_ + blockRead_; }

    std::unique_ptr<InputFile> file_;
    int64_t dataOffset_ = 0;
    int64_t dataSize_ = 0;
    int64_t length_ = 0;
    std::vector<uint8_t> sourceFormat_;   // the file's WAVEFORMATEX
    WAVEFORMATEX pcmFormat_{};

    HACMSTREAM stream_ = nullptr;
    DWORD sourceBlockBytes_ = 0;
    DWORD decodedBlockBytes_ = 0;   // room for one source block's output
    std::vector<uint8_t> buffer_;   // a source block, then its decoded output
    ACMSTREAMHEADER header_{};

    int64_t inputPosition_ = 0;     // next byte of the data chunk to hand the codec
    int64_t blockStart_ = 0;        // output position of the decoded block's first byte
    DWORD blockBytes_ = 0;          // decoded bytes in the block
    DWORD blockRead_ = 0;           // of those, already delivered
    bool ended_ = false;
    bool inputEnded_ = false;
    bool atLength_ = false;         // sought to the very end: reads give nothing
};

}  // namespace kalderin
