// AudioFile: identification by extension, the per-kind acceptance, the output chain
// and frame-addressed reads. Every failure leaves one of the fixed texts.
#include "audio/AudioFile.h"

#include <new>

#include "audio/AfFileReader.h"
#include "audio/AudioErrors.h"
#include "audio/CdTrackReader.h"
#include "audio/CompressedWaveCodec.h"
#include "audio/CompressedWaveReader.h"
#include "audio/InputFile.h"
#include "audio/MemoryFormatReader.h"
#include "audio/MpegFormatReader.h"
#include "audio/PcmWaveReader.h"
#include "audio/RiffChunks.h"
#include "audio/WaveAcceptance.h"
#include "audio/chain/ConversionChain.h"

namespace kalderin {

namespace {
// WAVE format tag of MPEG layer 3 data.
constexpr uint16_t kMpegLayer3Tag = 85;
}  // namespace

AudioFile::~AudioFile() { close(); }

// Stores the text and returns false, so callers can return its result directly.
bool AudioFile::fail(const char* text) {
    error_ = text;
    return false;
}

// Memory audio is looked up before the extension, so such a path needs no known extension; the
// error text is cleared first so a successful call leaves it empty.
bool AudioFile::identify(const std::string& path) {
    error_.clear();
    if (identified_) return fail(audio_error::kAlreadyIdentified);
    if (auto memory = findMemoryAudio(path)) {
        auto reader = std::make_unique<MemoryFormatReader>(std::move(memory));
        source_ = reader->sourceFormat();
        reader_ = std::move(reader);
        kind_ = SourceKind::Memory;
        identified_ = true;
        return true;
    }
    SourceKind kind = kindForExtension(path);
    if (kind == SourceKind::None) return fail(audio_error::kUnknownExtension);
    try {
        // On failure the half-built reader and source format are dropped, keeping the
        // not-identified state empty.
        if (!identifyAs(kind, path)) {
            reader_.reset();
            source_ = SourceFormat{};
            return false;
        }
    } catch (const std::bad_alloc&) {
        reader_.reset();
        source_ = SourceFormat{};
        return fail(audio_error::kNoMemory);
    }
    identified_ = true;
    return true;
}

bool AudioFile::identifyAs(SourceKind kind, const std::string& path) {
    std::string failure;
    switch (kind) {
        case SourceKind::Wav:
            return identifyWave(path);
        case SourceKind::Mpeg: {
            auto mpeg = std::make_unique<MpegReader>();
            mpeg->open(path, 0, -1);
            if (!mpeg->isOpen()) return fail(audio_error::kOpenFailed);
            if (mpeg->isBad()) return fail(audio_error::kBadFile);
            auto reader = std::make_unique<MpegFormatReader>(std::move(mpeg));
            source_ = reader->sourceFormat();
            reader_ = std::move(reader);
            kind_ = SourceKind::Mpeg;
            return true;
        }
        case SourceKind::CdTrack: {
            auto reader = CdTrackReader::identify(path, source_, failure);
            // The failure text is copied into error_ before the local string goes away.
            if (!reader) return fail(failure.c_str());
            reader_ = std::move(reader);
            kind_ = SourceKind::CdTrack;
            return true;
        }
        case SourceKind::AfFile: {
            auto reader = AfFileReader::identify(path, source_, failure);
            if (!reader) {
                error_ = failure;
                return false;
            }
            reader_ = std::move(reader);
            kind_ = SourceKind::AfFile;
            return true;
        }
        case SourceKind::None:
        case SourceKind::Memory:
            break;
    }
    // The None and Memory kinds are not identified here and report an unknown extension.
    return fail(audio_error::kUnknownExtension);
}

bool AudioFile::identifyWave(const std::string& path) {
    auto file = std::make_shared<InputFile>();
    if (!file->open(path)) return fail(audio_error::kOpenFailed);
    // A chunk layout that acceptWaveLayout rejects makes the file bad; the file size is taken from
    // the whole file, not the data chunk.
    std::optional<WaveStream> stream = acceptWaveLayout(walkRiffChunks(*file, "WAVE"));
    if (!stream) return fail(audio_error::kBadFile);
    const int64_t fileSize = file->size();

    if (stream->format.tag == kMpegLayer3Tag) {
        auto mpeg = std::make_unique<MpegReader>();
        // The MPEG reader is confined to the data chunk's offset and size.
        mpeg->open(path, stream->dataOffset, stream->dataSize);
        if (mpeg->isOpen() && !mpeg->isBad()) {
            auto reader = std::make_unique<MpegFormatReader>(std::move(mpeg));
            source_ = reader->sourceFormat();
            source_.fileSize = fileSize;
            reader_ = std::move(reader);
            kind_ = SourceKind::Mpeg;
            return true;
        }
        // Not a usable MPEG stream: decode it like any other compressed WAVE.
    }

    // Tag 1 is plain PCM, read through the already open file.
    if (stream->format.tag == 1) {
        auto reader = std::make_unique<PcmWaveReader>(std::move(file), std::move(*stream));
        source_ = reader->sourceFormat(fileSize);
        reader_ = std::move(reader);
    } else {
        // The compressed reader gets the path rather than this file.
        file.reset();
        auto codec = makeCompressedWaveCodec();
        // Identification succeeds even when the codec offers no decoded shape.
        std::optional<DecodedPcmShape> shape = codec->acceptance(path, *stream);
        auto reader = std::make_unique<CompressedWaveReader>(path, std::move(*stream), std::move(codec), shape);
        source_ = reader->sourceFormat(fileSize);
        reader_ = std::move(reader);
    }
    kind_ = SourceKind::Wav;
    return true;
}

// Position and seek state are reset before validation; every failure then drops the chain through
// release_output, leaving opened_ false but the identification intact.
bool AudioFile::set_output_format(uint32_t rate, uint16_t channels, uint16_t bits) {
    if (!identified_) {
        release_output();
        return fail(audio_error::kNotIdentified);
    }
    position_ = 0;
    lastSeekOk_ = true;
    if (rate == 0) {
        release_output();
        return fail(audio_error::kInvalidRate);
    }
    if (channels == 0) {
        release_output();
        return fail(audio_error::kInvalidChannels);
    }
    if (bits != 8 && bits != 16 && bits != 32) {
        release_output();
        return fail(audio_error::kInvalidBits);
    }
    // A new format replaces whatever chain was there.
    chain_.reset();
    raw_.reset();
    outRate_ = rate;
    outChannels_ = channels;
    outBits_ = bits;
    // e.g. 2 channels at 16 bits give 4 bytes per frame, 176400 bytes per second at 44100.
    outBlockAlign_ = static_cast<uint32_t>(channels) * bits / 8;
    outBytesPerSecond_ = rate * outBlockAlign_;

    try {
        std::string failure;
        raw_ = reader_->rawReader(failure);
        if (!raw_) {
            release_output();
            // A reader that fails without text is reported as out of memory.
            return fail(failure.empty() ? audio_error::kNoMemory : failure.c_str());
        }
        chain_ = build_chain(*raw_, source_.rate, source_.channels, source_.bits, rate, channels, bits);
    } catch (const std::bad_alloc&) {
        // An allocation failure leaves chain_ null and falls into the out-of-memory branch below.
        chain_.reset();
    }
    if (!chain_) {
        release_output();
        return fail(audio_error::kNoMemory);
    }
    totalFrames_ = chain_->length();
    opened_ = true;
    return true;
}

bool AudioFile::open(const std::string& path, uint32_t rate, uint16_t channels, uint16_t bits) {
    close();
    return identify(path) && set_output_format(rate, channels, bits);
}

// Seeking to the current frame returns the last result without touching the chain, so contiguous
// reads need no real seek and a failed seek keeps failing until another frame is asked for.
bool AudioFile::seek(int64_t frame) {
    if (!opened_) return false;
    if (frame == position_) return lastSeekOk_;
    position_ = frame;
    lastSeekOk_ = chain_->seek(frame);
    return lastSeekOk_;
}

int32_t AudioFile::read(void* buffer, int32_t frames) {
    // Reads are refused while the last seek failed.
    if (!opened_ || !lastSeekOk_ || frames <= 0) return 0;
    int32_t got = chain_->read(static_cast<uint8_t*>(buffer), frames);
    position_ += got;
    return got;
}

void AudioFile::release_output() {
    chain_.reset();
    raw_.reset();
    opened_ = false;
    totalFrames_ = 0;
    position_ = 0;
    outRate_ = 0;
    outChannels_ = 0;
    outBits_ = 0;
    outBytesPerSecond_ = 0;
    outBlockAlign_ = 0;
}

// The raw reader is released before the format reader, since a raw reader may use a handle the
// format reader owns and closes.
void AudioFile::close() {
    release_output();
    reader_.reset();
    source_ = SourceFormat{};
    identified_ = false;
    kind_ = SourceKind::None;
    lastSeekOk_ = false;
}

}  // namespace kalderin
