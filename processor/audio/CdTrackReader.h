// Format reader for CD track reference files ("CDA"). This build has no CD drive
// access, so a track is never ready and asking for its audio fails.
#pragma once

#include <memory>
#include <string>

#include "audio/FormatReader.h"

namespace kalderin {

class CdTrackReader final : public FormatReader {
public:
    // Reads the RIFF "CDDA" reference file: without a "fmt " chunk of at least 24
    // bytes it is "Bad audio file."; unreadable, "Attempt to open file failed.".
    static std::unique_ptr<CdTrackReader> identify(const std::string& path, SourceFormat& format, std::string& failure);

    std::unique_ptr<RawByteReader> rawReader(std::string& failure) override;

    int trackNumber() const { return track_; }

private:
    int track_ = 0;
};

}  // namespace kalderin
