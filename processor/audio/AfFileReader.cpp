// Audio File Library reader: the library converts to little-endian 8-bit unsigned
// or 16-bit signed virtual frames, which are served by byte position.
#include "audio/AfFileReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio/AfVirtualFile.h"
#include "audio/AudioErrors.h"
#include "platform/Platform.h"

namespace kalderin {

namespace {

// Returns an empty string when the library gives no text for the query; an empty compression name
// later marks the file as not known.
std::string queryText(int type, int what, int id) {
    const void* p = afQueryPointer(type, what, id, 0, 0);
    return p ? std::string(static_cast<const char*>(p)) : std::string();
}

// Bytes of the virtual frames, through a one-frame buffer for positions and lengths
// that split a frame.
class AfRawReader final : public RawByteReader {
public:
    // The byte length is frames times frame size, e.g. stereo 16-bit gives 4-byte frames, so 1000
    // frames make 4000 bytes; frame_ holds exactly one frame.
    AfRawReader(AFfilehandle handle, int frameBytes, int64_t frames)
        : handle_(handle), frameBytes_(frameBytes), frames_(frames), length_(frames * frameBytes),
          frame_(static_cast<size_t>(frameBytes)) {}

    int64_t length() override { return length_; }

    // Maps a byte position to its frame and the offset inside it; when the position splits a
    // frame, that frame is read into frame_ and frameLeft_ counts its unread tail, e.g. frame size
    // 4 and position 10 give frame 2, offset 2 and 2 bytes left.
    bool seek(int64_t position) override {
        if (position < 0) return false;
        // Drops any buffered tail so bytes from the frame before the seek are never served after
        // it.
        frameLeft_ = 0;
        if (position >= length_) {
            // Past the end: stand on the last frame, holding it in the buffer.
            position_ = length_;
            // A position past the end is clamped to the length but reports failure; only the exact
            // end succeeds, and an empty stream has no frame to hold.
            if (frames_ <= 0) return position == length_;
            if (afSeekFrame(handle_, AF_DEFAULT_TRACK, frames_ - 1) < 0) return false;
            afReadFrames(handle_, AF_DEFAULT_TRACK, frame_.data(), 1);
            return position == length_;
        }
        int64_t frame = position / frameBytes_;
        if (afSeekFrame(handle_, AF_DEFAULT_TRACK, frame) != frame) return false;
        position_ = position;
        int inside = static_cast<int>(position % frameBytes_);
        if (inside != 0) {
            if (afReadFrames(handle_, AF_DEFAULT_TRACK, frame_.data(), 1) != 1) return false;
            frameLeft_ = frameBytes_ - inside;
        }
        return true;
    }

    // Serves the buffered tail first, then whole frames straight into the caller's buffer, then
    // one frame into frame_ for a final partial piece, keeping its remainder; e.g. frame size 4, 2
    // bytes buffered and 11 asked: 2 buffered, 2 whole frames (8 bytes), then 1 byte of a new
    // frame with 3 left.
    int32_t read(uint8_t* buffer, int32_t bytes) override {
        // Clamped to the bytes left, so a read at the end returns 0.
        int64_t want = std::min<int64_t>(bytes, length_ - position_);
        if (want <= 0) return 0;
        int64_t done = 0;
        if (frameLeft_ > 0) {
            int64_t take = std::min<int64_t>(frameLeft_, want);
            std::memcpy(buffer, frame_.data() + (frameBytes_ - frameLeft_), static_cast<size_t>(take));
            frameLeft_ -= static_cast<int>(take);
            done += take;
        }
        int64_t whole = (want - done) / frameBytes_;
        if (whole > 0) {
            AFframecount got = afReadFrames(handle_, AF_DEFAULT_TRACK, buffer + done, static_cast<int>(whole));
            if (got > 0) done += got * frameBytes_;
            // A short whole-frame read stops here without the partial frame; position advances
            // only by what arrived.
            if (got < whole) return finish(done);
        }
        int64_t rest = want - done;
        // If this last frame cannot be read, the partial bytes are left out and the count stays
        // short.
        if (rest > 0 && afReadFrames(handle_, AF_DEFAULT_TRACK, frame_.data(), 1) == 1) {
            std::memcpy(buffer + done, frame_.data(), static_cast<size_t>(rest));
            frameLeft_ = frameBytes_ - static_cast<int>(rest);
            done += rest;
        }
        return finish(done);
    }

private:
    // The only place read advances position_, always by exactly the count returned.
    int32_t finish(int64_t done) {
        position_ += done;
        return static_cast<int32_t>(done);
    }

    AFfilehandle handle_;
    int frameBytes_;
    int64_t frames_;
    int64_t length_;
    std::vector<uint8_t> frame_;
    int frameLeft_ = 0;
    int64_t position_ = 0;
};

}  // namespace

AfFileReader::~AfFileReader() {
    if (handle_ != AF_NULL_FILEHANDLE) afCloseFile(handle_);
}

std::unique_ptr<AfFileReader> AfFileReader::identify(const std::string& path, SourceFormat& format,
                                                     std::string& failure) {
    // The library reports through our failure texts, not on stderr.
    afSetErrorHandler(nullptr);
    int64_t size = platform::fileSize(path);
    // A file whose size cannot be read fails before the library sees it.
    if (size < 0) {
        failure = audio_error::kOpenFailed;
        return nullptr;
    }
    std::unique_ptr<AfFileReader> r(new AfFileReader());
    bool refused = false;
    r->handle_ = openAfVirtualFile(path, refused);
    if (r->handle_ == AF_NULL_FILEHANDLE) {
        // Refusal comes from a rejected ADPCM block layout and counts as a bad file; anything else
        // is an open failure.
        failure = refused ? audio_error::kBadFile : audio_error::kOpenFailed;
        return nullptr;
    }
    AFfilehandle h = r->handle_;
    int version = 0;
    int fileFormat = afGetFileFormat(h, &version);
    r->label_ = queryText(AF_QUERYTYPE_FILEFMT, AF_QUERY_LABEL, fileFormat);
    r->description_ = queryText(AF_QUERYTYPE_FILEFMT, AF_QUERY_DESC, fileFormat);
    int sampleFormat = 0;
    int sampleWidth = 0;
    afGetSampleFormat(h, AF_DEFAULT_TRACK, &sampleFormat, &sampleWidth);
    int compression = afGetCompression(h, AF_DEFAULT_TRACK);

    bool known = fileFormat != AF_FILE_UNKNOWN && compression != AF_COMPRESSION_UNKNOWN;
    // Compressed data and wide or float samples are delivered as 16-bit signed; uncompressed
    // integer samples of 8 bits or fewer as 8-bit unsigned.
    int width = 16;
    if (compression != AF_COMPRESSION_NONE) {
        r->compressionName_ = queryText(AF_QUERYTYPE_COMPRESSION, AF_QUERY_NAME, compression);
        if (r->compressionName_.empty()) known = false;
    } else if ((sampleFormat == AF_SAMPFMT_TWOSCOMP || sampleFormat == AF_SAMPFMT_UNSIGNED) && sampleWidth <= 8) {
        width = 8;
    }

    double rate = afGetRate(h, AF_DEFAULT_TRACK);
    int channels = afGetChannels(h, AF_DEFAULT_TRACK);
    // The rate must be finite, at least 1 and fit 32 bits; fractions are truncated, e.g. 22050.5
    // becomes 22050.
    uint32_t intRate = std::isfinite(rate) && rate >= 1.0 && rate < 4294967296.0 ? static_cast<uint32_t>(rate) : 0;
    if (intRate == 0 || channels <= 0 || channels > 0xFFFF) {
        failure = audio_error::kBadFile;
        return nullptr;
    }

    // The file is marked supported only when the library accepts the virtual format and reports
    // the expected frame size (channels times width / 8, e.g. 4 for stereo 16-bit); otherwise the
    // reader is still returned and rawReader fails later.
    bool virtualOk = known;
    if (virtualOk) {
        int virtualFormat = width == 8 ? AF_SAMPFMT_UNSIGNED : AF_SAMPFMT_TWOSCOMP;
        virtualOk = afSetVirtualSampleFormat(h, AF_DEFAULT_TRACK, virtualFormat, width) == 0 &&
                    afSetVirtualByteOrder(h, AF_DEFAULT_TRACK, AF_BYTEORDER_LITTLEENDIAN) == 0;
        if (virtualOk) {
            float frameSize = afGetVirtualFrameSize(h, AF_DEFAULT_TRACK, 0);
            virtualOk = frameSize == static_cast<float>(channels * width / 8);
        }
    }
    AFframecount frames = afGetFrameCount(h, AF_DEFAULT_TRACK);

    r->supported_ = virtualOk;
    r->width_ = width;
    r->frameBytes_ = channels * width / 8;
    // A negative frame count from the library is stored as 0.
    r->frames_ = frames > 0 ? static_cast<int64_t>(frames) : 0;
    format.rate = intRate;
    format.channels = static_cast<uint16_t>(channels);
    format.bits = static_cast<uint16_t>(width);
    format.lengthFrames = r->frames_;
    format.fileSize = size;
    return r;
}

// The raw reader uses this object's handle without owning it; the destructor here closes it, so
// this reader must outlive every raw reader it made.
std::unique_ptr<RawByteReader> AfFileReader::rawReader(std::string& failure) {
    if (!supported_) {
        failure = audio_error::kUnsupported;
        return nullptr;
    }
    return std::make_unique<AfRawReader>(handle_, frameBytes_, frames_);
}

}  // namespace kalderin
