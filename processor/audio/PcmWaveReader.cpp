/*
 * Serves a PCM WAVE file's data chunk unchanged. The format comes from the parsed stream, and each
 * raw reader is a new region reader over the shared file at the data chunk's offset and size.
 */
#include "audio/PcmWaveReader.h"

#include "audio/PcmRegionReader.h"

namespace kalderin {

PcmWaveReader::PcmWaveReader(std::shared_ptr<InputFile> file, WaveStream stream)
    : file_(std::move(file)), stream_(std::move(stream)) {}

SourceFormat PcmWaveReader::sourceFormat(int64_t fileSize) const {
    SourceFormat f;
    f.rate = stream_.format.rate;
    f.channels = stream_.format.channels;
    f.bits = stream_.format.bits;
    f.lengthFrames = stream_.lengthFrames;
    f.fileSize = fileSize;
    return f;
}

std::unique_ptr<RawByteReader> PcmWaveReader::rawReader(std::string&) {
    return std::make_unique<PcmRegionReader>(file_, stream_.dataOffset, stream_.dataSize);
}

}  // namespace kalderin
