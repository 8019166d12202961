// Format reader for CD track reference files ("CDA"): finds the drive, reads the
// disc's table of contents and serves the track's raw audio sectors
// (44100 Hz, 2 channels, 16 bits).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "audio/FormatReader.h"

namespace kalderin {

namespace cd {
class CdLayerUser;
}

class CdTrackReader final : public FormatReader {
public:
    // Reads the RIFF "CDDA" reference file: without a "fmt " chunk of at least 24
    // bytes it is "Bad audio file."; unreadable, "Attempt to open file failed.".
    // Then looks for the track on the drive; whether it was found shows only when
    // the raw reader is asked for.
    static std::unique_ptr<CdTrackReader> identify(const std::string& path, SourceFormat& format, std::string& failure);
    ~CdTrackReader() override;

    // "Attempt to open CD drive failed." unless the drive, its table of contents
    // and the track were found.
    std::unique_ptr<RawByteReader> rawReader(std::string& failure) override;

    int trackNumber() const { return track_; }
    bool ready() const { return ready_; }
    // Index into the process's drive list, -1 until a drive was chosen.
    int driveIndex() const { return driveIndex_; }
    uint32_t startSector() const { return start_; }
    uint32_t sectors() const { return sectors_; }

private:
    CdTrackReader() = default;
    // Starts the CD layer and finds the track; leaves the reader not ready when that fails.
    void findTrack(const std::string& path);

    int track_ = 0;
    int driveIndex_ = -1;
    int slot_ = 0;
    uint32_t start_ = 0;
    uint32_t sectors_ = 0;
    bool ready_ = false;
    std::shared_ptr<cd::CdLayerUser> user_;
};

}  // namespace kalderin
