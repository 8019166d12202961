// Decodes non-PCM WAVE data (ADPCM, A-law, mu-law, GSM 6.10, float, ...) with
// libsndfile. The codec sees a WAVE image made of the chunks our walk settled on:
// the "fmt " block, the "fact" frames and the "data" bytes of the file, so both
// layers agree on where the audio is.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/CompressedWaveCodec.h"
#include "audio/InputFile.h"

namespace kalderin {

namespace {

void put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// A read-only WAVE image: a header built in memory followed by the file's data bytes.
class WaveImage {
public:
    bool open(const std::string& path, const WaveStream& s) {
        if (!file_.open(path)) return false;
        dataOffset_ = s.dataOffset;
        dataSize_ = std::min<int64_t>(s.dataSize, 0xFFFFFFF0ll);
        const WaveFormatBlock& f = s.format;
        uint32_t fmtBytes = f.chunkBytes;
        uint32_t fmtPadded = fmtBytes + (fmtBytes & 1);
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

    int64_t size() const { return static_cast<int64_t>(header_.size()) + dataSize_; }

    int64_t read(void* into, int64_t n) {
        uint8_t* out = static_cast<uint8_t*>(into);
        int64_t done = 0;
        const int64_t headerSize = static_cast<int64_t>(header_.size());
        if (position_ < headerSize && n > 0) {
            int64_t take = std::min(n, headerSize - position_);
            std::memcpy(out, header_.data() + position_, static_cast<size_t>(take));
            position_ += take;
            done += take;
        }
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
        v.get_filelen = [](void* u) -> sf_count_t { return static_cast<WaveImage*>(u)->size(); };
        v.seek = [](sf_count_t o, int w, void* u) -> sf_count_t { return static_cast<WaveImage*>(u)->seek(o, w); };
        v.read = [](void* p, sf_count_t n, void* u) -> sf_count_t { return static_cast<WaveImage*>(u)->read(p, n); };
        v.write = [](const void*, sf_count_t, void*) -> sf_count_t { return 0; };
        v.tell = [](void* u) -> sf_count_t { return static_cast<WaveImage*>(u)->tell(); };
        return v;
    }

private:
    InputFile file_;
    std::vector<uint8_t> header_;
    int64_t dataOffset_ = 0;
    int64_t dataSize_ = 0;
    int64_t position_ = 0;
};

}  // namespace

// NaN (which no clamp catches and whose conversion is undefined) is silence.
short floatToPcm16(float sample) {
    if (std::isnan(sample)) return 0;
    float v = std::nearbyint(sample * 32768.0f);
    return static_cast<short>(std::clamp(v, -32768.0f, 32767.0f));
}

namespace {

// An open decoder over one WAVE image.
class SndfileHandle {
public:
    WaveImage image;
    SF_VIRTUAL_IO io{};
    SF_INFO info{};
    SNDFILE* file = nullptr;
    bool floating = false;
    std::vector<float> floatBuffer = std::vector<float>(8192);

    bool open(const std::string& path, const WaveStream& s) {
        if (!image.open(path, s)) return false;
        io = WaveImage::io();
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

    ~SndfileHandle() {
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

// 16-bit PCM from libsndfile, addressed by byte. A one-frame buffer carries the
// part of a frame that a byte position or a read length splits.
class SndfileRawReader final : public RawByteReader {
public:
    SndfileRawReader(std::unique_ptr<SndfileHandle> handle, int channels, int64_t lengthBytes)
        : handle_(std::move(handle)), frameBytes_(2 * channels), length_(lengthBytes),
          frame_(static_cast<size_t>(channels)) {}

    int64_t length() override { return length_; }

    bool seek(int64_t position) override {
        if (!handle_ || position < 0 || position > length_) return false;
        frameLeft_ = 0;
        position_ = position;
        if (position == length_) return true;
        int64_t frame = position / frameBytes_;
        if (!handle_->seekFrame(frame)) {
            position_ = length_;
            return false;
        }
        int32_t inside = static_cast<int32_t>(position % frameBytes_);
        if (inside != 0) {
            if (!loadFrame()) return false;
            frameLeft_ = static_cast<int32_t>(frameBytes_) - inside;
        }
        return true;
    }

    int32_t read(uint8_t* buffer, int32_t bytes) override {
        if (!handle_) return 0;
        int64_t want = std::min<int64_t>(bytes, length_ - position_);
        if (want <= 0) return 0;
        int64_t done = 0;
        if (frameLeft_ > 0) {
            int64_t take = std::min<int64_t>(frameLeft_, want);
            std::memcpy(buffer, frameBytesPtr() + (frameBytes_ - frameLeft_), static_cast<size_t>(take));
            frameLeft_ -= static_cast<int32_t>(take);
            done += take;
        }
        int64_t wholeFrames = (want - done) / frameBytes_;
        if (wholeFrames > 0) {
            // The chain hands int-aligned buffers, so shorts can land there directly.
            sf_count_t got = handle_->readShort(reinterpret_cast<short*>(buffer + done), wholeFrames);
            if (got > 0) done += got * frameBytes_;
            if (got < wholeFrames) return finish(done);
        }
        int64_t rest = want - done;
        if (rest > 0 && loadFrame()) {
            std::memcpy(buffer + done, frameBytesPtr(), static_cast<size_t>(rest));
            frameLeft_ = static_cast<int32_t>(frameBytes_ - rest);
            done += rest;
        }
        return finish(done);
    }

private:
    bool loadFrame() { return handle_->readShort(frame_.data(), 1) == 1; }
    const uint8_t* frameBytesPtr() const { return reinterpret_cast<const uint8_t*>(frame_.data()); }
    int32_t finish(int64_t done) {
        position_ += done;
        return static_cast<int32_t>(done);
    }

    std::unique_ptr<SndfileHandle> handle_;
    int64_t frameBytes_;
    int64_t length_;
    std::vector<short> frame_;
    int32_t frameLeft_ = 0;   // bytes of frame_ not yet delivered
    int64_t position_ = 0;    // byte position of the next delivered byte
};

class SndfileWaveCodec final : public CompressedWaveCodec {
public:
    std::optional<DecodedPcmShape> acceptance(const std::string& path, const WaveStream& stream) override {
        SndfileHandle h;
        if (!h.open(path, stream)) return std::nullopt;
        if (h.info.samplerate <= 0 || static_cast<uint32_t>(h.info.samplerate) != stream.format.rate) return std::nullopt;
        if (h.info.channels <= 0 || h.info.channels > 0xFFFF) return std::nullopt;
        return DecodedPcmShape{static_cast<uint16_t>(h.info.channels), 16};
    }

    std::unique_ptr<RawByteReader> open(const std::string& path, const WaveStream& stream, DecodedPcmShape shape,
                                        int64_t lengthBytes) override {
        auto h = std::make_unique<SndfileHandle>();
        if (!h->open(path, stream) || h->info.channels != shape.channels) h.reset();
        return std::make_unique<SndfileRawReader>(std::move(h), shape.channels, lengthBytes);
    }
};

}  // namespace

std::unique_ptr<CompressedWaveCodec> makeCompressedWaveCodec() { return std::make_unique<SndfileWaveCodec>(); }

}  // namespace kalderin
