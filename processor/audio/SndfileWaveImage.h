// The WAVE image libsndfile decodes from: a header built in memory from the chunks our
// walk settled on (the "fmt " block, the "fact" frames), followed by the file's "data"
// bytes, so both layers agree on where the audio is.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/InputFile.h"
#include "audio/WaveAcceptance.h"

namespace kalderin {

// A read-only WAVE image: a header built in memory followed by the file's data bytes.
class SndfileWaveImage {
public:
    // Builds the header for the stream's chunks and opens the file for its data bytes.
    bool open(const std::string& path, const WaveStream& s);

    int64_t size() const { return static_cast<int64_t>(header_.size()) + dataSize_; }

    // Reads up to n bytes at the current position: header bytes, then the file's data bytes.
    int64_t read(void* into, int64_t n);

    int64_t seek(int64_t offset, int whence) {
        int64_t base = whence == SEEK_CUR ? position_ : whence == SEEK_END ? size() : 0;
        int64_t target = base + offset;
        if (target < 0) return -1;
        position_ = target;
        return position_;
    }

    int64_t tell() const { return position_; }

    static SF_VIRTUAL_IO io() {
        SF_VIRTUAL_IO v{};
        v.get_filelen = [](void* u) -> sf_count_t { return static_cast<SndfileWaveImage*>(u)->size(); };
        v.seek = [](sf_count_t o, int w, void* u) -> sf_count_t { return static_cast<SndfileWaveImage*>(u)->seek(o, w); };
        v.read = [](void* p, sf_count_t n, void* u) -> sf_count_t { return static_cast<SndfileWaveImage*>(u)->read(p, n); };
        v.write = [](const void*, sf_count_t, void*) -> sf_count_t { return 0; };
        v.tell = [](void* u) -> sf_count_t { return static_cast<SndfileWaveImage*>(u)->tell(); };
        return v;
    }

private:
    InputFile file_;
    std::vector<uint8_t> header_;
    int64_t dataOffset_ = 0;
    int64_t dataSize_ = 0;
    int64_t position_ = 0;
};

}  // namespace kalderin
