// Decodes non-PCM WAVE data with the system's Audio Compression Manager: whatever
// codec is installed for the format tag decodes it to PCM at the file's own rate.
#include <windows.h>
#include <mmreg.h>
#include <msacm.h>

#include "audio/AcmFormats.h"
#include "audio/AcmStreamReader.h"
#include "audio/CompressedWaveCodec.h"

namespace kalderin {

namespace {

class AcmWaveCodec final : public CompressedWaveCodec {
public:
    // The codec's suggestion for PCM at the file's rate, accepted when a stream to
    // it could be opened.
    std::optional<DecodedPcmShape> acceptance(const std::string&, const WaveStream& stream) override {
        std::vector<uint8_t> source = acmSourceFormat(stream.format);
        auto* sourceFormat = reinterpret_cast<WAVEFORMATEX*>(source.data());
        WAVEFORMATEX pcm{};
        pcm.wFormatTag = WAVE_FORMAT_PCM;
        pcm.nSamplesPerSec = stream.format.rate;
        if (acmFormatSuggest(nullptr, sourceFormat, &pcm, sizeof(WAVEFORMATEX),
                             ACM_FORMATSUGGESTF_WFORMATTAG | ACM_FORMATSUGGESTF_NSAMPLESPERSEC) != MMSYSERR_NOERROR)
            return std::nullopt;
        if (pcm.wFormatTag != WAVE_FORMAT_PCM || pcm.nSamplesPerSec != stream.format.rate || pcm.nChannels == 0 ||
            (pcm.wBitsPerSample != 8 && pcm.wBitsPerSample != 16))
            return std::nullopt;
        if (acmStreamOpen(nullptr, nullptr, sourceFormat, &pcm, nullptr, 0, 0,
                          ACM_STREAMOPENF_QUERY | ACM_STREAMOPENF_NONREALTIME) != MMSYSERR_NOERROR)
            return std::nullopt;
        return DecodedPcmShape{pcm.nChannels, pcm.wBitsPerSample};
    }

    std::unique_ptr<RawByteReader> open(const std::string& path, const WaveStream& stream, DecodedPcmShape shape,
                                        int64_t lengthBytes) override {
        auto file = std::make_unique<InputFile>();
        if (!file->open(path)) file.reset();
        return std::make_unique<AcmStreamReader>(std::move(file), stream, shape, lengthBytes);
    }
};

}  // namespace

std::unique_ptr<CompressedWaveCodec> makeCompressedWaveCodec() { return std::make_unique<AcmWaveCodec>(); }

}  // namespace kalderin
