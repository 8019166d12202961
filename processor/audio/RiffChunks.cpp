// RIFF chunk walk: 8-byte headers from offset 12 up to min(RIFF size + 8, file size);
// a chunk running past that end is cut to what is left, and a header that starts
// before it is still read in full from the file.
#include "audio/RiffChunks.h"

#include <algorithm>
#include <cstring>

#include "audio/ByteOrder.h"

namespace kalderin {

namespace {

std::optional<WaveFormatBlock> readFormat(ByteSource& source, int64_t offset, int64_t size) {
    WaveFormatBlock f;
    uint32_t keep = static_cast<uint32_t>(std::min<int64_t>(size, kMaxFormatBlock));
    f.block.assign(std::max<uint32_t>(keep, 20), 0);   // extra-size field (byte 16) starts at 0
    if (source.readAt(offset, f.block.data(), keep) != keep) return std::nullopt;
    f.chunkBytes = keep;
    const uint8_t* b = f.block.data();
    f.tag = loadLe16(b);
    f.channels = loadLe16(b + 2);
    f.rate = loadLe32(b + 4);
    f.bytesPerSecond = loadLe32(b + 8);
    f.blockAlign = loadLe16(b + 12);
    f.bits = loadLe16(b + 14);
    return f;
}
}  // namespace

RiffLayout walkRiffChunks(ByteSource& source, const char (&formType)[5]) {
    RiffLayout layout;
    const int64_t fileSize = source.size();
    uint8_t head[12];
    if (source.readAt(0, head, 12) != 12) return layout;
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, formType, 4) != 0) return layout;
    layout.isRiff = true;
    uint32_t riffSize = loadLe32(head + 4);
    layout.walkEnd = riffSize > 3 ? std::min<int64_t>(static_cast<int64_t>(riffSize) + 8, fileSize) : fileSize;

    // A header is read from the file even where it crosses the walk end; only
    // the chunk data is cut there (to nothing, for such a header).
    int64_t pos = 12;
    while (pos < layout.walkEnd) {
        uint8_t header[8];
        if (source.readAt(pos, header, 8) != 8) break;
        int64_t dataStart = pos + 8;
        int64_t size = std::min<int64_t>(loadLe32(header + 4), std::max<int64_t>(layout.walkEnd - dataStart, 0));
        if (std::memcmp(header, "fmt ", 4) == 0) {
            if (size >= 16) {
                if (auto f = readFormat(source, dataStart, size)) layout.format = std::move(f);
            }
        } else if (std::memcmp(header, "data", 4) == 0) {
            layout.hasData = true;
            layout.dataOffset = dataStart;
            layout.dataSize = size;
        } else if (std::memcmp(header, "fact", 4) == 0) {
            uint8_t frames[4];
            layout.hasFact = true;
            // Four bytes whatever the chunk's size says; 0 only when the file has no four bytes there.
            layout.factFrames = source.readAt(dataStart, frames, 4) == 4 ? loadLe32(frames) : 0;
        }
        pos = dataStart + size;
        if ((size & 1) != 0 && pos < layout.walkEnd) ++pos;   // the pad byte of an odd-sized chunk
    }
    return layout;
}

}  // namespace kalderin
