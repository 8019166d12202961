// CD track references: the track number sits at byte 2 of the 24-byte "fmt " chunk.
#include "audio/CdTrackReader.h"

#include <array>

#include "audio/AudioErrors.h"
#include "audio/InputFile.h"
#include "audio/RiffChunks.h"
#include "audio/cd/CdLayer.h"
#include "audio/cd/CdTrackRawReader.h"
#include "audio/cd/DriveChoice.h"
#include "audio/cd/ScsiCommands.h"
#include "audio/cd/TableOfContents.h"

namespace kalderin {

namespace {
// A "fmt " chunk shorter than this makes the reference a bad file.
constexpr uint32_t kReferenceFormatBytes = 24;
}  // namespace

// The result of findTrack is not checked: a reference whose drive or track is not found still
// identifies, and rawReader reports the failure.
std::unique_ptr<CdTrackReader> CdTrackReader::identify(const std::string& path, SourceFormat& format,
                                                       std::string& failure) {
    InputFile file;
    if (!file.open(path)) {
        failure = audio_error::kOpenFailed;
        return nullptr;
    }
    RiffLayout layout = walkRiffChunks(file, "CDDA");
    if (!layout.format || layout.format->chunkBytes < kReferenceFormatBytes) {
        failure = audio_error::kBadFile;
        return nullptr;
    }
    const int64_t fileSize = file.size();
    // Only the "fmt " block is needed, so the file is closed before the drive is touched.
    file.close();

    std::unique_ptr<CdTrackReader> r(new CdTrackReader());
    const auto& b = layout.format->block;
    // The track number is a little-endian 16-bit value in bytes 2 and 3.
    r->track_ = b[2] | (b[3] << 8);
    r->findTrack(path);
    format.rate = 44100;
    format.channels = 2;
    format.bits = 16;
    format.lengthFrames = int64_t{r->sectors_} * cd::kFramesPerSector;
    format.fileSize = fileSize;
    return r;
}

CdTrackReader::~CdTrackReader() = default;

// Each failed step returns early with ready_ still false; user_ is kept only when the CD layer
// started.
void CdTrackReader::findTrack(const std::string& path) {
    auto user = std::make_shared<cd::CdLayerUser>();
    if (!user->started()) return;
    user_ = user;
    cd::CdLayer& layer = cd::CdLayer::process();
    const cd::DriveList drives = layer.driveList();
    driveIndex_ = cd::chooseDrive(drives, cd::driveLetterOfPath(path));
    if (driveIndex_ < 0) return;
    slot_ = drives[static_cast<size_t>(driveIndex_)].slot;

    std::array<uint8_t, cd::kTocBytes> toc{};
    bool msf = false;
    if (layer.readToc(slot_, toc.data(), msf) != 0) return;
    const auto parsed = cd::parseTableOfContents(toc.data(), toc.size(), msf);
    if (!parsed) return;
    const auto extent = cd::trackExtent(*parsed, track_);
    if (!extent) return;
    start_ = extent->start;
    sectors_ = extent->sectors;
    ready_ = true;
}

std::unique_ptr<RawByteReader> CdTrackReader::rawReader(std::string& failure) {
    if (!ready_) {
        failure = audio_error::kCdDriveFailed;
        return nullptr;
    }
    // The raw reader shares user_, keeping the CD layer user alive for as long as it reads.
    return std::make_unique<cd::CdTrackRawReader>(user_, slot_, start_, sectors_);
}

}  // namespace kalderin
