// MPEG streams are measured by the reader's open scan and decoded on demand.
#include "audio/MpegFormatReader.h"

#include "audio/AudioErrors.h"

namespace kalderin {

SourceFormat MpegFormatReader::sourceFormat() const {
    SourceFormat f;
    f.rate = static_cast<uint32_t>(reader_->sampleRate());
    f.channels = static_cast<uint16_t>(reader_->channels());
    f.bits = 16;
    f.lengthFrames = f.channels != 0 ? reader_->decodedBytes() / (2 * static_cast<int64_t>(f.channels)) : 0;
    f.fileSize = reader_->fileSize();
    return f;
}

std::unique_ptr<RawByteReader> MpegFormatReader::rawReader(std::string& failure) {
    auto raw = reader_->rawReader();
    if (!raw) failure = audio_error::kNoMemory;
    return raw;
}

}  // namespace kalderin
