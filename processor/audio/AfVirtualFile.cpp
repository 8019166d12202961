// Virtual file for the Audio File Library over InputFile.
#include "audio/AfVirtualFile.h"

#include <af_vfs.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "audio/InputFile.h"

namespace kalderin {

namespace {

struct VirtualState {
    InputFile file;
    int64_t position = 0;
    bool patched = false;
    uint8_t sizeField[4] = {};   // replacement for bytes 4..7
};

VirtualState* stateOf(AFvirtualfile* v) { return static_cast<VirtualState*>(v->closure); }

ssize_t vRead(AFvirtualfile* v, void* data, size_t n) {
    VirtualState* s = stateOf(v);
    int64_t got = s->file.readAt(s->position, data, static_cast<int64_t>(n));
    if (got <= 0) return 0;
    if (s->patched && s->position < 8 && s->position + got > 4) {
        for (int64_t i = std::max<int64_t>(s->position, 4); i < std::min<int64_t>(s->position + got, 8); ++i)
            static_cast<uint8_t*>(data)[i - s->position] = s->sizeField[i - 4];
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

// Clamps the container size of a FORM (big-endian) or RIFF (little-endian) file.
void clampContainerSize(VirtualState& s) {
    uint8_t head[8];
    if (s.file.readAt(0, head, 8) != 8) return;
    const int64_t fits = s.file.size() - 8;
    if (std::memcmp(head, "FORM", 4) == 0 || std::memcmp(head, "RIFX", 4) == 0) {
        uint32_t size = (uint32_t{head[4]} << 24) | (uint32_t{head[5]} << 16) | (uint32_t{head[6]} << 8) | head[7];
        if (size > fits) {
            uint32_t v = static_cast<uint32_t>(fits);
            uint8_t be[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                             static_cast<uint8_t>(v)};
            std::memcpy(s.sizeField, be, 4);
            s.patched = true;
        }
    } else if (std::memcmp(head, "RIFF", 4) == 0) {
        uint32_t size = uint32_t{head[4]} | (uint32_t{head[5]} << 8) | (uint32_t{head[6]} << 16) | (uint32_t{head[7]} << 24);
        if (size > fits) {
            uint32_t v = static_cast<uint32_t>(fits);
            uint8_t le[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                             static_cast<uint8_t>(v >> 24)};
            std::memcpy(s.sizeField, le, 4);
            s.patched = true;
        }
    }
}

}  // namespace

AFfilehandle openAfVirtualFile(const std::string& path) {
    auto state = std::make_unique<VirtualState>();
    if (!state->file.open(path)) return AF_NULL_FILEHANDLE;
    clampContainerSize(*state);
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
