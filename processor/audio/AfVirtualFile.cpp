// Virtual file for the Audio File Library over InputFile.
#include "audio/AfVirtualFile.h"

#include <af_vfs.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/ByteOrder.h"
#include "audio/InputFile.h"

namespace kalderin {

namespace {

// Four bytes presented in place of what the file holds at `offset`.
struct SizePatch {
    int64_t offset;
    uint8_t bytes[4];
};

struct VirtualState {
    InputFile file;
    int64_t position = 0;
    std::vector<SizePatch> patches;
};

VirtualState* stateOf(AFvirtualfile* v) { return static_cast<VirtualState*>(v->closure); }

ssize_t vRead(AFvirtualfile* v, void* data, size_t n) {
    VirtualState* s = stateOf(v);
    int64_t got = s->file.readAt(s->position, data, static_cast<int64_t>(n));
    if (got <= 0) return 0;
    for (const SizePatch& p : s->patches) {
        const int64_t from = std::max(s->position, p.offset);
        const int64_t to = std::min(s->position + got, p.offset + 4);
        for (int64_t i = from; i < to; ++i) static_cast<uint8_t*>(data)[i - s->position] = p.bytes[i - p.offset];
    }
    s->position += got;
    return static_cast<ssize_t>(got);
}

AFfileoffset vLength(AFvirtualfile* v) { return static_cast<AFfileoffset>(stateOf(v)->file.size()); }

ssize_t vWrite(AFvirtualfile*, const void*, size_t) { return -1; }

void vDestroy(AFvirtualfile* v) { delete stateOf(v); }

AFfileoffset vSeek(AFvirtualfile* v, AFfileoffset offset, int isRelative) {
    VirtualState* s = stateOf(v);
    int64_t target = isRelative ? s->position + offset : offset;
    if (target < 0) return -1;
    s->position = target;
    return static_cast<AFfileoffset>(target);
}

AFfileoffset vTell(AFvirtualfile* v) { return static_cast<AFfileoffset>(stateOf(v)->position); }

uint32_t sizeAt(const uint8_t* b, bool bigEndian) { return bigEndian ? loadBe32(b) : loadLe32(b); }

void patchSize(VirtualState& s, int64_t offset, uint32_t size, bool bigEndian) {
    SizePatch p{offset, {}};
    for (int i = 0; i < 4; ++i) p.bytes[i] = static_cast<uint8_t>(size >> (bigEndian ? 24 - 8 * i : 8 * i));
    s.patches.push_back(p);
}

uint16_t field16(const uint8_t* b, bool bigEndian) {
    return bigEndian ? static_cast<uint16_t>((b[0] << 8) | b[1]) : loadLe16(b);
}

// Presents a FORM (big-endian) or RIFF/RIFX file with every size cut to what the
// file holds: the container, and each chunk to what is left of it. The library walks
// chunks with 32-bit offsets, so a size near 4 GiB wraps its walk back onto the same
// chunk for ever; a container size past the end makes it read on for billions of
// empty bytes. False when a WAVE format chunk is one the library must not decode.
bool cutSizesToFit(VirtualState& s) {
    uint8_t head[12];
    if (s.file.readAt(0, head, 12) != 12) return true;
    bool bigEndian;
    if (std::memcmp(head, "FORM", 4) == 0 || std::memcmp(head, "RIFX", 4) == 0) bigEndian = true;
    else if (std::memcmp(head, "RIFF", 4) == 0) bigEndian = false;
    else return true;
    const bool wave = std::memcmp(head + 8, "WAVE", 4) == 0;
    const int64_t fileSize = s.file.size();
    if (fileSize > INT64_C(0xFFFFFFFF)) return true;  // beyond what 32-bit sizes describe anyway
    uint32_t container = sizeAt(head + 4, bigEndian);
    if (container > fileSize - 8) {
        container = static_cast<uint32_t>(fileSize - 8);
        patchSize(s, 4, container, bigEndian);
    }
    // Chunks follow the 4-byte form type; each is word-aligned.
    const int64_t end = 8 + int64_t{container};
    constexpr int kMaxChunks = 1 << 16;
    int64_t pos = 12;
    for (int n = 0; n < kMaxChunks && pos + 8 <= end; ++n) {
        uint8_t chunk[8];
        if (s.file.readAt(pos, chunk, 8) != 8) return true;
        int64_t size = sizeAt(chunk + 4, bigEndian);
        if (size > end - (pos + 8)) {
            size = end - (pos + 8);
            patchSize(s, pos + 4, static_cast<uint32_t>(size), bigEndian);
        }
        if (wave && std::memcmp(chunk, "fmt ", 4) == 0) {
            uint8_t format[20] = {};
            const int64_t got = s.file.readAt(pos + 8, format, std::min<int64_t>(size, 20));
            if (!adpcmBlockLayoutIsSound(format, std::max<int64_t>(got, 0), bigEndian)) return false;
        }
        pos += 8 + size + (size & 1);
    }
    return true;
}

}  // namespace

bool adpcmBlockLayoutIsSound(const uint8_t* format, int64_t size, bool bigEndian) {
    if (size < 2) return true;
    const uint16_t tag = field16(format, bigEndian);
    if (tag != kWaveTagMsAdpcm && tag != kWaveTagImaAdpcm) return true;
    if (size < 20) return false;
    const int64_t channels = field16(format + 2, bigEndian);
    const int64_t blockAlign = field16(format + 12, bigEndian);
    const int64_t samplesPerBlock = field16(format + 18, bigEndian);
    if (channels < 1) return false;
    // Block header per channel: predictor, delta and two samples (7 bytes) for MS ADPCM,
    // one sample and an index (4 bytes) for IMA; then two 4-bit codes per byte, and the
    // header samples count too (two for MS, one for IMA).
    const int64_t header = tag == kWaveTagMsAdpcm ? 7 * channels : 4 * channels;
    const int64_t headerSamples = tag == kWaveTagMsAdpcm ? 2 : 1;
    if (blockAlign <= header) return false;
    return samplesPerBlock == (blockAlign - header) * 2 / channels + headerSamples;
}

AFfilehandle openAfVirtualFile(const std::string& path, bool& refused) {
    refused = false;
    auto state = std::make_unique<VirtualState>();
    if (!state->file.open(path)) return AF_NULL_FILEHANDLE;
    if (!cutSizesToFit(*state)) {
        refused = true;
        return AF_NULL_FILEHANDLE;
    }
    AFvirtualfile* v = af_virtual_file_new();
    if (!v) return AF_NULL_FILEHANDLE;
    v->read = vRead;
    v->length = vLength;
    v->write = vWrite;
    v->destroy = vDestroy;
    v->seek = vSeek;
    v->tell = vTell;
    v->closure = state.release();
    // The library owns the virtual file from here, also when it fails to open it.
    return afOpenVirtualFile(v, "rb", nullptr);
}

}  // namespace kalderin
