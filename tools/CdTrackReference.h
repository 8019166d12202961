// Track reference files the command-line host writes for a track of an audio CD,
// and where it keeps them: one folder per disc, so that a result cached for a
// track of one disc is never taken for the same track of another.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tool {

struct CdTrackInfo {
    int track = 0;
    uint32_t discId = 0;
    uint32_t startSector = 0;
    uint32_t sectors = 0;
};

// The file: RIFF "CDDA" with a 24-byte "fmt " chunk: version 1, track number, disc
// identity, start and length in sectors, then start and length as frame, second, minute.
std::string trackReferenceBytes(const CdTrackInfo& info);

// One entry of a disc's table of contents.
struct TocPoint {
    int track = 0;
    int control = 0;
    uint32_t sector = 0;
};

// A 32-bit identity of a disc from its track numbers, kinds and addresses.
uint32_t discIdentity(int firstTrack, int lastTrack, const std::vector<TocPoint>& entries);

// <base>/<disc identity in hex>/<letter>:/TrackNN.cda; without the letter folder
// when letterIndex is negative. The drive letter folder names the drive for the engine.
std::string trackReferencePath(const std::string& base, uint32_t discId, int letterIndex, int track);

}  // namespace tool
