// An open libsndfile decoder over one WAVE image, read as 16-bit PCM.
#pragma once

#include <sndfile.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/SndfileWaveImage.h"
#include "audio/WaveAcceptance.h"

namespace kalderin {

// A float sample (full scale 1.0) as 16-bit PCM: scaled by 32768, rounded and clipped.
short floatToPcm16(float sample);

// An open decoder over one WAVE image.
class SndfileDecoder {
public:
    SndfileWaveImage image;
    SF_VIRTUAL_IO io{};
    SF_INFO info{};
    SNDFILE* file = nullptr;
    bool floating = false;
    std::vector<float> floatBuffer = std::vector<float>(8192);

    bool open(const std::string& path, const WaveStream& s) {
        if (!image.open(path, s)) return false;
        io = SndfileWaveImage::io();
        if (!start()) return false;
        int subtype = info.format & SF_FORMAT_SUBMASK;
        floating = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
        return true;
    }

    // Moves the decoder to `frame`. The library cannot seek in some codecs (GSM
    // 6.10 among them): those decode again from the start to go back, and decode
    // and drop frames to go forwards.
    bool seekFrame(sf_count_t frame) {
        if (info.seekable) {
            if (sf_seek(file, frame, SEEK_SET) != frame) return false;
            decoded = frame;
            return true;
        }
        if (frame < decoded && !start()) return false;
        while (decoded < frame) {
            const sf_count_t n = std::min<sf_count_t>(frame - decoded, kSkipFrames);
            skipBuffer.resize(static_cast<size_t>(n * info.channels));
            if (readShort(skipBuffer.data(), n) != n) return false;
        }
        return true;
    }

    // Decodes up to n frames as 16-bit. Floating-point data is read as floats and
    // scaled by 32768 with rounding and clipping (the library would otherwise
    // either not scale it or normalise it to the file's peak).
    sf_count_t readShort(short* out, sf_count_t frames) {
        const sf_count_t got = floating ? readFloatAsShort(out, frames) : sf_readf_short(file, out, frames);
        if (got > 0) decoded += got;
        return got;
    }

    ~SndfileDecoder() {
        if (file) sf_close(file);
    }

private:
    static constexpr sf_count_t kSkipFrames = 4096;

    // (Re)opens the decoder at the start of the image.
    bool start() {
        if (file) sf_close(file);
        decoded = 0;
        image.seek(0, SEEK_SET);
        info = SF_INFO{};
        file = sf_open_virtual(&io, SFM_READ, &info, &image);
        return file != nullptr;
    }

    sf_count_t readFloatAsShort(short* out, sf_count_t frames) {
        const sf_count_t ch = info.channels;
        sf_count_t done = 0;
        while (done < frames) {
            sf_count_t n = std::min<sf_count_t>(frames - done, static_cast<sf_count_t>(floatBuffer.size()) / ch);
            if (n <= 0) {
                floatBuffer.resize(static_cast<size_t>(ch));
                continue;
            }
            sf_count_t got = sf_readf_float(file, floatBuffer.data(), n);
            for (sf_count_t i = 0; i < got * ch; ++i)
                out[done * ch + i] = floatToPcm16(floatBuffer[static_cast<size_t>(i)]);
            done += got;
            if (got < n) break;
        }
        return done;
    }

    sf_count_t decoded = 0;   // frames delivered since the decoder started
    std::vector<short> skipBuffer;
};

}  // namespace kalderin
