/*
 * Builds a RIFF/WAVE header in memory from the accepted stream's "fmt " block and optional "fact"
 * frames. It then serves that header and the file's data bytes as one byte range that libsndfile
 * reads through the header's virtual I/O callbacks. open must run before read, since read depends
 * on the header and the data offset it sets.
 */
#include "audio/SndfileWaveImage.h"

#include <algorithm>
#include <cstring>

namespace kalderin {

namespace {

// Little-endian, lowest byte first: 0x12345678 is appended as 78 56 34 12.
void put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

}  // namespace

bool SndfileWaveImage::open(const std::string& path, const WaveStream& s) {
    if (!file_.open(path)) return false;
    dataOffset_ = s.dataOffset;
    // Capped so the size fits the 32-bit "data" size field.
    dataSize_ = std::min<int64_t>(s.dataSize, 0xFFFFFFF0ll);
    const WaveFormatBlock& f = s.format;
    uint32_t fmtBytes = f.chunkBytes;
    uint32_t fmtPadded = fmtBytes + (fmtBytes & 1);
    // Counts everything after the RIFF size field. For a 16-byte fmt, no fact and 1000 data bytes:
    // 4 + 8 + 16 + 8 + 1000 = 1036.
    uint32_t riffSize = 4 + 8 + fmtPadded + (s.hasFact ? 12 : 0) + 8 + static_cast<uint32_t>(dataSize_);
    header_.clear();
    header_.insert(header_.end(), {'R', 'I', 'F', 'F'});
    put32(header_, riffSize);
    header_.insert(header_.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(header_, fmtBytes);
    header_.insert(header_.end(), f.block.begin(), f.block.begin() + fmtBytes);
    if (fmtBytes & 1) header_.push_back(0);
    if (s.hasFact) {
        header_.insert(header_.end(), {'f', 'a', 'c', 't'});
        put32(header_, 4);
        put32(header_, s.factFrames);
    }
    header_.insert(header_.end(), {'d', 'a', 't', 'a'});
    put32(header_, static_cast<uint32_t>(dataSize_));
    position_ = 0;
    return true;
}

int64_t SndfileWaveImage::read(void* into, int64_t n) {
    uint8_t* out = static_cast<uint8_t*>(into);
    int64_t done = 0;
    const int64_t headerSize = static_cast<int64_t>(header_.size());
    if (position_ < headerSize && n > 0) {
        int64_t take = std::min(n, headerSize - position_);
        std::memcpy(out, header_.data() + position_, static_cast<size_t>(take));
        position_ += take;
        done += take;
    }
    // Positions past the header map onto the file's data. With a 44-byte header, image position 50
    // reads file offset dataOffset + 6. The take is bounded by size(), so a read never goes past
    // the capped data length, and a short file read advances the position only by what arrived.
    if (done < n && position_ >= headerSize) {
        int64_t left = size() - position_;
        int64_t take = std::min(n - done, left);
        if (take > 0) {
            int64_t got = file_.readAt(dataOffset_ + (position_ - headerSize), out + done, take);
            if (got > 0) {
                position_ += got;
                done += got;
            }
        }
    }
    return done;
}

}  // namespace kalderin
