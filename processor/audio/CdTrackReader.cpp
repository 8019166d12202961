// CD track references: 44100 Hz stereo 16-bit; the track number sits at byte 2 of "fmt ".
#include "audio/CdTrackReader.h"

#include "audio/AudioErrors.h"
#include "audio/InputFile.h"
#include "audio/RiffChunks.h"

namespace kalderin {

std::unique_ptr<CdTrackReader> CdTrackReader::identify(const std::string& path, SourceFormat& format,
                                                       std::string& failure) {
    InputFile file;
    if (!file.open(path)) {
        failure = audio_error::kOpenFailed;
        return nullptr;
    }
    RiffLayout layout = walkRiffChunks(file, "CDDA");
    if (!layout.format || layout.format->chunkBytes < 24) {
        failure = audio_error::kBadFile;
        return nullptr;
    }
    std::unique_ptr<CdTrackReader> r(new CdTrackReader());
    const auto& b = layout.format->block;
    r->track_ = b[2] | (b[3] << 8);
    format.rate = 44100;
    format.channels = 2;
    format.bits = 16;
    format.lengthFrames = 0;
    format.fileSize = file.size();
    return r;
}

std::unique_ptr<RawByteReader> CdTrackReader::rawReader(std::string& failure) {
    // No drive, table of contents or track can be found without a CD layer.
    failure = audio_error::kCdDriveFailed;
    return nullptr;
}

}  // namespace kalderin
