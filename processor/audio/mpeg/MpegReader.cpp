// The MPEG audio reader: opens the file, scans the stream once, and makes raw
// readers of its decoded PCM.
#include "audio/mpeg/MpegReader.h"

#include <algorithm>

#include "audio/InputFile.h"

#include "audio/mpeg/FrameDecoder.h"
#include "audio/mpeg/MpegRawReader.h"
#include "audio/mpeg/RegionReader.h"
#include "audio/mpeg/StreamScan.h"

namespace kalderin {

// State sits behind a shared_ptr, so open builds a complete new one and stores it only once every
// step has succeeded; because state_ is reset first, a failed open leaves the reader closed rather
// than showing the previous file.
struct MpegReader::State {
    std::shared_ptr<ByteSource> source;
    int64_t regionStart = 0;
    int64_t regionLength = 0;
    mpeg::StreamScan scan;
    // Made at open to know a decoder can be had; handed to the first raw reader.
    std::unique_ptr<mpeg::FrameDecoder> spareDecoder;
};

MpegReader::MpegReader() = default;
MpegReader::~MpegReader() = default;

bool MpegReader::open(const std::string& path, int64_t regionStart, int64_t regionLength) {
    state_.reset();
    auto file = std::make_shared<InputFile>();
    if (!file->open(path)) return false;
    auto state = std::make_shared<State>();
    state->source = std::move(file);
    // The decoder is created before the scan, so a failure to get one fails open without any
    // scanning work.
    state->spareDecoder = mpeg::FrameDecoder::create();
    if (!state->spareDecoder) return false;
    mpeg::RegionReader reader(*state->source, regionStart, regionLength);
    // The start is clamped to the source size, matching RegionReader's clamp. The length is taken
    // from the reader, so a negative or overlong request is stored as the real region length, and
    // every raw reader rebuilds the same region.
    state->regionStart = std::clamp<int64_t>(regionStart, 0, state->source->size());
    state->regionLength = reader.length();
    state->scan = mpeg::scanStream(reader);
    state_ = std::move(state);
    return true;
}

bool MpegReader::isOpen() const { return state_ != nullptr; }

// A stream with no frames has a default scan (found false, channels 0), so isBad covers both no
// audio and an unusable first header.
bool MpegReader::isBad() const { return !state_ || !state_->scan.found || state_->scan.channels == 0; }

int32_t MpegReader::sampleRate() const { return state_ ? state_->scan.sampleRate : 0; }
int32_t MpegReader::channels() const { return state_ ? state_->scan.channels : 0; }
int64_t MpegReader::frameCount() const { return state_ ? state_->scan.frameCount : 0; }
int64_t MpegReader::decodedBytes() const { return state_ ? state_->scan.decodedBytes : 0; }
int64_t MpegReader::fileSize() const { return state_ ? state_->source->size() : 0; }

std::unique_ptr<RawByteReader> MpegReader::rawReader() {
    if (isBad()) return nullptr;
    // Only the first raw reader gets the decoder made at open; moving it leaves spareDecoder null,
    // so each later call creates a fresh one, because every MpegRawReader owns its decoder and its
    // state.
    auto decoder = state_->spareDecoder ? std::move(state_->spareDecoder) : mpeg::FrameDecoder::create();
    if (!decoder) return nullptr;
    // The source is passed as a shared_ptr, so each raw reader keeps the file alive on its own,
    // even if this reader is reopened or destroyed.
    return std::make_unique<mpeg::MpegRawReader>(state_->source, state_->regionStart, state_->regionLength,
                                                 state_->scan, std::move(decoder));
}

}  // namespace kalderin
