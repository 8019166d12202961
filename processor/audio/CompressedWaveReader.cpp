/*
 * Serves a non-PCM WAVE stream as PCM by handing the path and stream to the platform codec. The
 * reported format takes channels and bits from the codec's decoded shape when there is one, else
 * from the file, and the frame count always from the stream.
 */
#include "audio/CompressedWaveReader.h"

#include "audio/AudioErrors.h"

namespace kalderin {

CompressedWaveReader::CompressedWaveReader(std::string path, WaveStream stream,
                                           std::unique_ptr<CompressedWaveCodec> codec,
                                           std::optional<DecodedPcmShape> shape)
    : path_(std::move(path)), stream_(std::move(stream)), codec_(std::move(codec)), shape_(shape) {}

SourceFormat CompressedWaveReader::sourceFormat(int64_t fileSize) const {
    SourceFormat f;
    f.rate = stream_.format.rate;
    f.channels = shape_ ? shape_->channels : stream_.format.channels;
    f.bits = shape_ ? shape_->bits : stream_.format.bits;
    f.lengthFrames = stream_.lengthFrames;
    f.fileSize = fileSize;
    return f;
}

std::unique_ptr<RawByteReader> CompressedWaveReader::rawReader(std::string& failure) {
    if (!shape_ || !codec_) {
        failure = audio_error::kUnsupported;
        return nullptr;
    }
    // The decoded length is frames times frame bytes: 1000 frames of 2-channel 16-bit PCM give
    // 1000 x 2 x 2 = 4000 bytes.
    int64_t blockAlign = static_cast<int64_t>(shape_->channels) * (shape_->bits / 8);
    auto reader = codec_->open(path_, stream_, *shape_, stream_.lengthFrames * blockAlign);
    if (!reader) failure = audio_error::kNoMemory;
    return reader;
}

}  // namespace kalderin
