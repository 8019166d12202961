// Reading and seeking in decoded MPEG audio.
#include "audio/mpeg/MpegRawReader.h"

#include <algorithm>
#include <cstring>

namespace kalderin::mpeg {

namespace {
// Largest distance a layer III frame's main data may start before its own
// data: 9 bits of main_data_begin for MPEG-1, 8 for the low sampling rates.
int32_t reservoirReach(const MpegFrameHeader& h) { return h.lowSamplingFrequency ? 255 : 511; }
}  // namespace

MpegRawReader::MpegRawReader(std::shared_ptr<ByteSource> source, int64_t regionStart, int64_t regionLength,
                             const StreamScan& scan, std::unique_ptr<FrameDecoder> decoder, int64_t seekLead)
    : source_(std::move(source)),
      reader_(*source_, regionStart, regionLength),
      stream_(reader_),
      decoder_(std::move(decoder)),
      skipsTagFrame_(scan.skipsTagFrame),
      leadingBytes_(scan.leadingBytes),
      totalBytes_(scan.decodedBytes),
      endBytes_(scan.leadingBytes + scan.decodedBytes),
      seekLead_(seekLead) {}

bool MpegRawReader::seek(int64_t position) {
    started_ = true;
    if (position < 0 || position >= totalBytes_) {
        ended_ = true;
        return false;
    }
    return restartAt(leadingBytes_ + position);
}

int32_t MpegRawReader::read(uint8_t* buffer, int32_t bytes) {
    if (!started_) {
        started_ = true;
        if (totalBytes_ <= 0 || !restartAt(leadingBytes_)) return 0;
    }
    int32_t done = 0;
    while (done < bytes && !ended_) {
        if (pcmPosition_ >= pcmFill_ && !advance()) break;
        const int64_t leftInStream = endBytes_ - (frameStart_ + pcmPosition_);
        const int32_t n = static_cast<int32_t>(
            std::min<int64_t>({bytes - done, pcmFill_ - pcmPosition_, std::max<int64_t>(leftInStream, 0)}));
        if (n <= 0) {
            ended_ = true;
            break;
        }
        std::memcpy(buffer + done, pcm_.data() + pcmPosition_, static_cast<size_t>(n));
        done += n;
        pcmPosition_ += n;
    }
    return done;
}

bool MpegRawReader::restartAt(int64_t position) {
    ended_ = true;
    pcmFill_ = pcmPosition_ = 0;
    pastCount_ = pastNext_ = 0;
    if (!decoder_) return false;
    stream_.restart();
    StreamFrame frame;
    if (skipsTagFrame_) {
        if (!stream_.nextHeader(frame)) return false;
        stream_.skipBody(frame);
    }

    // Walk without decoding while the frame lies more than the lead before the target.
    int64_t frameStart = 0;
    for (;;) {
        if (!stream_.nextHeader(frame)) return false;
        if (frameStart + seekLead_ >= position) break;
        stream_.skipBody(frame);
        past_[pastNext_] = {frame.offset, frame.frameBytes(), frame.header.decodedBytes(),
                            std::max(0, frame.bodyLength - frame.header.sideInfoSize())};
        pastNext_ = (pastNext_ + 1) % kPastFrames;
        pastCount_ = std::min(pastCount_ + 1, kPastFrames);
        frameStart += frame.header.decodedBytes();
    }

    decoder_->restart(stream_.freeFormatBody());
    if (!stream_.searchedForLastFrame()) primeDecoder(frame);
    frameStart_ = frameStart;
    decodeCurrent(frame);
    ended_ = false;
    while (frameStart_ + pcmFill_ <= position) {
        if (!advance()) return false;
    }
    pcmPosition_ = static_cast<int32_t>(position - frameStart_);
    return true;
}

void MpegRawReader::primeDecoder(const StreamFrame& first) {
    if (pastCount_ == 0) return;
    // The frame just before the first decoded one carries the filter memories
    // into it; it and the first decoded frame find their main data in the bit
    // reservoir, so the frames before it must cover how far back one may reach.
    const int32_t reach = first.header.layer == 3 ? reservoirReach(first.header) : 0;
    int32_t used = 1;
    int32_t covered = 0;
    while (used < pastCount_ && covered < reach) {
        covered += past_[(pastNext_ + kPastFrames - 1 - used) % kPastFrames].mainDataBytes;
        ++used;
    }
    const int64_t resume = reader_.position();
    for (int32_t i = used; i > 0; --i) {
        const PastFrame& past = past_[(pastNext_ + kPastFrames - i) % kPastFrames];
        reader_.moveTo(past.offset);
        const int32_t got = reader_.read(frameBytes_.data(), past.frameBytes);
        std::memset(frameBytes_.data() + got, 0, static_cast<size_t>(past.frameBytes - got));
        decoder_->decode(frameBytes_.data(), past.frameBytes, pcm_.data(), past.decodedBytes);
    }
    reader_.moveTo(resume);
}

void MpegRawReader::decodeCurrent(const StreamFrame& frame) {
    stream_.readFrame(frame, frameBytes_.data());
    pcmFill_ = std::min<int32_t>(frame.header.decodedBytes(), static_cast<int32_t>(pcm_.size()));
    decoder_->decode(frameBytes_.data(), frame.frameBytes(), pcm_.data(), pcmFill_);
    pcmPosition_ = 0;
}

bool MpegRawReader::advance() {
    frameStart_ += pcmFill_;
    pcmFill_ = pcmPosition_ = 0;
    StreamFrame frame;
    if (frameStart_ >= endBytes_ || !stream_.nextHeader(frame)) {
        ended_ = true;
        return false;
    }
    // A stream found again after junk may be free format of another frame size,
    // which the decoder only takes when it starts afresh.
    if (stream_.searchedForLastFrame() && stream_.freeFormatBody() != decoder_->freeFormatBody())
        decoder_->restart(stream_.freeFormatBody());
    decodeCurrent(frame);
    return true;
}

}  // namespace kalderin::mpeg
