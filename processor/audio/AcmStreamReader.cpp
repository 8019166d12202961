// One buffer holds a source block and, behind it, room for its decoded output; the
// stream header over it is prepared once per stream. Each step converts whole codec
// blocks; bytes the codec leaves unused are handed to it again next step.
#include "audio/AcmStreamReader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "audio/AcmErrorBox.h"
#include "audio/AcmFormats.h"

namespace kalderin {

AcmStreamReader::AcmStreamReader(std::unique_ptr<InputFile> file, const WaveStream& stream, DecodedPcmShape shape,
                                 int64_t lengthBytes)
    : file_(std::move(file)),
      dataOffset_(stream.dataOffset),
      dataSize_(stream.dataSize),
      length_(lengthBytes),
      sourceFormat_(acmSourceFormat(stream.format)),
      pcmFormat_(acmPcmFormat(stream.format.rate, shape)) {
    if (!file_ || !file_->isOpen()) return;
    sourceBlockBytes_ = acmSourceBlockBytes(stream.format.blockAlign, stream.format.bytesPerSecond);
    if (!openStream()) return;
    seek(0);
}

AcmStreamReader::~AcmStreamReader() { closeStream(); }

bool AcmStreamReader::openStream() {
    HACMSTREAM opened = nullptr;
    if (acmStreamOpen(&opened, nullptr, reinterpret_cast<WAVEFORMATEX*>(sourceFormat_.data()), &pcmFormat_, nullptr,
                      0, 0, ACM_STREAMOPENF_NONREALTIME) != MMSYSERR_NOERROR) {
        acmMessageBox(nullptr, kAcmOpenFailedText, nullptr, MB_ICONERROR);
        return false;
    }
    stream_ = opened;

    DWORD decoded = 0;
    if (acmStreamSize(stream_, sourceBlockBytes_, &decoded, ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR)
        decoded = 0;
    if (decoded == 0 || (!buffer_.empty() && decoded != decodedBlockBytes_)) {
        closeStream();
        return false;
    }
    if (buffer_.empty()) {
        decodedBlockBytes_ = decoded;
        // Both parts of the buffer are addressed with 32-bit lengths.
        const uint64_t total = uint64_t{sourceBlockBytes_} + decodedBlockBytes_;
        if (total > 0xFFFFFFFFull || total > buffer_.max_size()) {
            closeStream();
            throw std::bad_alloc();
        }
        try {
            buffer_.assign(static_cast<size_t>(total), 0);
        } catch (...) {
            closeStream();
            throw;
        }
    }

    header_ = ACMSTREAMHEADER{};
    header_.cbStruct = sizeof(ACMSTREAMHEADER);
    header_.pbSrc = buffer_.data();
    header_.cbSrcLength = sourceBlockBytes_;
    header_.pbDst = buffer_.data() + sourceBlockBytes_;
    header_.cbDstLength = decodedBlockBytes_;
    if (acmStreamPrepareHeader(stream_, &header_, 0) != MMSYSERR_NOERROR) {
        header_ = ACMSTREAMHEADER{};
        closeStream();
        return false;
    }
    return true;
}

void AcmStreamReader::closeStream() {
    if (!stream_) return;
    if (header_.fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) {
        // Unpreparing wants the lengths the header was prepared with.
        header_.cbSrcLength = sourceBlockBytes_;
        header_.cbDstLength = decodedBlockBytes_;
        acmStreamUnprepareHeader(stream_, &header_, 0);
    }
    acmStreamReset(stream_, 0);
    acmStreamClose(stream_, 0);
    stream_ = nullptr;
    header_ = ACMSTREAMHEADER{};
    ended_ = true;
}

// Neither a reset nor a start flag is sure to clear a codec's memory of earlier
// blocks (the system's GSM 6.10 codec under Wine keeps it through both), so the
// stream is replaced by a fresh one. When that fails the reader has ended.
void AcmStreamReader::restart() {
    closeStream();
    inputPosition_ = 0;
    blockStart_ = 0;
    blockBytes_ = 0;
    blockRead_ = 0;
    inputEnded_ = false;
    ended_ = !openStream();
}

bool AcmStreamReader::decodeNextBlock() {
    blockStart_ += blockBytes_;
    blockBytes_ = 0;
    blockRead_ = 0;
    if (ended_) return false;
    for (;;) {
        DWORD got = 0;
        if (!inputEnded_) {
            const int64_t left = std::max<int64_t>(dataSize_ - inputPosition_, 0);
            const DWORD want = static_cast<DWORD>(std::min<int64_t>(sourceBlockBytes_, left));
            if (want > 0) {
                const int64_t n = file_->readAt(dataOffset_ + inputPosition_, header_.pbSrc, want);
                got = n > 0 ? static_cast<DWORD>(n) : 0;
            }
            if (got == 0) inputEnded_ = true;
        }
        header_.cbSrcLength = got;
        header_.cbDstLength = decodedBlockBytes_;
        header_.cbSrcLengthUsed = 0;
        header_.cbDstLengthUsed = 0;
        const DWORD flags = ACM_STREAMCONVERTF_BLOCKALIGN | (inputEnded_ ? ACM_STREAMCONVERTF_END : 0);
        if (acmStreamConvert(stream_, &header_, flags) != MMSYSERR_NOERROR) {
            ended_ = true;
            return false;
        }
        // What the codec left unused is read again next step.
        const DWORD used = std::min(header_.cbSrcLengthUsed, got);
        inputPosition_ += used;
        if (header_.cbDstLengthUsed > 0) {
            blockBytes_ = std::min(header_.cbDstLengthUsed, decodedBlockBytes_);
            return true;
        }
        if (inputEnded_) {
            ended_ = true;
            return false;
        }
        // Whole-block conversion that takes nothing and gives nothing is looking at a
        // tail shorter than a codec block: it would do so for ever, so that is the end.
        if (used == 0) inputEnded_ = true;
    }
}

bool AcmStreamReader::seek(int64_t target) {
    if (!stream_ || target < 0 || target > length_) return false;
    atLength_ = target == length_;
    if (atLength_) return true;
    if (target >= blockStart_ && target < blockStart_ + blockBytes_) {
        blockRead_ = static_cast<DWORD>(target - blockStart_);
        return true;
    }
    if (target < blockStart_) restart();
    while (target >= blockStart_ + blockBytes_)
        if (!decodeNextBlock()) return false;
    blockRead_ = static_cast<DWORD>(target - blockStart_);
    return true;
}

int32_t AcmStreamReader::read(uint8_t* buffer, int32_t bytes) {
    if (!stream_ || atLength_ || bytes <= 0) return 0;
    const int64_t want = std::min<int64_t>(bytes, length_ - position());
    int64_t done = 0;
    while (done < want) {
        if (blockRead_ >= blockBytes_) {
            if (!decodeNextBlock()) break;
            continue;
        }
        const int64_t take = std::min<int64_t>(want - done, blockBytes_ - blockRead_);
        std::memcpy(buffer + done, header_.pbDst + blockRead_, static_cast<size_t>(take));
        blockRead_ += static_cast<DWORD>(take);
        done += take;
    }
    return static_cast<int32_t>(done);
}

}  // namespace kalderin
