// Decodes non-PCM WAVE data (ADPCM, A-law, mu-law, GSM 6.10, float, ...) with
// libsndfile, over a WAVE image of the chunks our walk settled on.
#include <cstdint>
#include <memory>

#include "audio/CompressedWaveCodec.h"
#include "audio/SndfileDecoder.h"
#include "audio/SndfileRawReader.h"

namespace kalderin {

namespace {

class SndfileWaveCodec final : public CompressedWaveCodec {
public:
    // Probes with a throwaway decoder. The stream passes only when libsndfile reports the same
    // sample rate as the "fmt " block and a channel count that fits 16 bits. The decoded shape is
    // always 16-bit at libsndfile's channel count.
    std::optional<DecodedPcmShape> acceptance(const std::string& path, const WaveStream& stream) override {
        SndfileDecoder h;
        if (!h.open(path, stream)) return std::nullopt;
        if (h.info.samplerate <= 0 || static_cast<uint32_t>(h.info.samplerate) != stream.format.rate) return std::nullopt;
        if (h.info.channels <= 0 || h.info.channels > 0xFFFF) return std::nullopt;
        return DecodedPcmShape{static_cast<uint16_t>(h.info.channels), 16};
    }

    std::unique_ptr<RawByteReader> open(const std::string& path, const WaveStream& stream, DecodedPcmShape shape,
                                        int64_t lengthBytes) override {
        auto h = std::make_unique<SndfileDecoder>();
        // If the reopen fails or the channel count differs from the probed shape, the handle is
        // dropped but a reader is still returned. Without a handle, that reader's seek fails and
        // its read returns 0.
        if (!h->open(path, stream) || h->info.channels != shape.channels) h.reset();
        return std::make_unique<SndfileRawReader>(std::move(h), shape.channels, lengthBytes);
    }
};

}  // namespace

std::unique_ptr<CompressedWaveCodec> makeCompressedWaveCodec() { return std::make_unique<SndfileWaveCodec>(); }

}  // namespace kalderin
