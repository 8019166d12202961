// Interim Windows codec layer until the audio compression manager reader lands:
// it accepts no compressed stream, so such files report an unsupported format.
#include "audio/CompressedWaveCodec.h"

namespace kalderin {

namespace {
class NoCodec final : public CompressedWaveCodec {
public:
    std::optional<DecodedPcmShape> acceptance(const std::string&, const WaveStream&) override { return std::nullopt; }
    std::unique_ptr<RawByteReader> open(const std::string&, const WaveStream&, DecodedPcmShape, int64_t) override {
        return nullptr;
    }
};
}  // namespace

std::unique_ptr<CompressedWaveCodec> makeCompressedWaveCodec() { return std::make_unique<NoCodec>(); }

}  // namespace kalderin
