/*
 * Builds the pieces of a CD track reference: the file's bytes as a little-endian RIFF container
 * with one 24-byte format chunk, a hash of the disc's table of contents, and a path under a base
 * folder keyed by that hash and the drive letter.
 */
#include "tools/CdTrackReference.h"

#include <cstdio>

namespace tool {

namespace {

void put16(std::string& s, uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// Frame, second, minute and a zero byte, for a count of sectors (75 per second).
void putMsf(std::string& s, uint32_t sectors) {
    // Frames are sectors modulo 75; for example, 4,650 sectors give 0 frames, 2 seconds and 1
    // minute. Minutes wrap at 256 so they fit in one byte.
    s.push_back(static_cast<char>(sectors % 75));
    s.push_back(static_cast<char>(sectors / 75 % 60));
    s.push_back(static_cast<char>(sectors / 75 / 60 % 256));
    s.push_back('\0');
}

}  // namespace

std::string trackReferenceBytes(const CdTrackInfo& info) {
    std::string format;
    put16(format, 1);
    put16(format, static_cast<uint32_t>(info.track));
    put32(format, info.discId);
    put32(format, info.startSector);
    put32(format, info.sectors);
    // Absolute CD time counts the 150-sector lead-in before sector 0, so the start gets it added
    // and the length does not.
    putMsf(format, info.startSector + 150);
    putMsf(format, info.sectors);
    std::string body = "CDDAfmt ";
    // The RIFF size below counts everything after its own field: 8 + 4 + 24 = 36 bytes.
    put32(body, static_cast<uint32_t>(format.size()));
    body += format;
    std::string file = "RIFF";
    put32(file, static_cast<uint32_t>(body.size()));
    return file + body;
}

uint32_t discIdentity(int firstTrack, int lastTrack, const std::vector<TocPoint>& entries) {
    // FNV-1a over the table's numbers.
    uint32_t h = 2166136261u;
    auto mix = [&h](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 16777619u;
        }
    };
    mix(static_cast<uint32_t>(firstTrack));
    mix(static_cast<uint32_t>(lastTrack));
    for (const TocPoint& e : entries) {
        mix(static_cast<uint32_t>(e.track));
        mix(static_cast<uint32_t>(e.control));
        mix(e.sector);
    }
    return h;
}

std::string trackReferencePath(const std::string& base, uint32_t discId, int letterIndex, int track) {
    char id[16];
    std::snprintf(id, sizeof id, "%08X", discId);
    char name[32];
    std::snprintf(name, sizeof name, "Track%02d.cda", track);
    std::string path = base + "/" + id + "/";
    // Indexes outside 0 to 25 leave the letter folder out; for example, 3 gives D:/ and -1 gives
    // none.
    if (letterIndex >= 0 && letterIndex < 26) path += std::string(1, static_cast<char>('A' + letterIndex)) + ":/";
    return path + name;
}

}  // namespace tool
