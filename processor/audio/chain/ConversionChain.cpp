// Chain construction: integer rate ratios with a mono end collapse into one averaging
// stage; otherwise a channel stage, then a rate stage (decimation, up- or downsampling).
#include "audio/chain/ConversionChain.h"

#include <new>
#include <stdexcept>

#include "audio/chain/ChannelReductionStage.h"
#include "audio/chain/DownsamplingStage.h"
#include "audio/chain/FrameDecimationStage.h"
#include "audio/chain/GroupAverageStage.h"
#include "audio/chain/PassThroughStage.h"
#include "audio/chain/SampleAdapter.h"
#include "audio/chain/UpsamplingStage.h"

namespace kalderin {

// Chooses the stage layout from the two formats, wraps it in a ChainSink that converts to the
// output width and channel count, and reports any failure as null.
std::unique_ptr<ChainSink> build_chain(RawByteReader& raw, uint32_t sourceRate, int sourceChannels, int sourceBits,
                                       uint32_t outputRate, int outputChannels, int outputBits) {
    // Rejecting zero rates here also keeps the sourceRate % outputRate below from dividing by
    // zero.
    if (sourceRate == 0 || outputRate == 0 || sourceChannels <= 0 || outputChannels <= 0) return nullptr;
    try {
        std::unique_ptr<SampleAdapter> adapter = makeSampleAdapter(raw, sourceBits);

        // l is the integer decimation factor: 1 for equal rates, sourceRate / outputRate when it
        // divides evenly, and 0 when there is none. For example, 48000 to 16000 gives 3, while
        // 44100 to 48000 gives 0.
        int64_t l = 0;
        if (sourceRate >= outputRate) {
            if (sourceRate == outputRate)
                l = 1;
            else if (sourceRate % outputRate == 0)
                l = sourceRate / outputRate;
        }

        // A mono end with an integer ratio needs only one stage, which averages sourceChannels * l
        // consecutive samples into one sample. For stereo 48000 to mono 24000 the group is 4. Only
        // mono at equal rates gives a group below 2, which passes through.
        if (l != 0 && (sourceChannels == 1 || outputChannels == 1)) {
            int64_t group = static_cast<int64_t>(sourceChannels) * l;
            std::unique_ptr<ChainStage> stage;
            if (group < 2)
                stage = std::make_unique<PassThroughStage>(std::move(adapter), sourceChannels);
            else
                stage = std::make_unique<GroupAverageStage>(std::move(adapter), group, sourceChannels);
            return std::make_unique<ChainSink>(std::move(stage), outputChannels, outputBits);
        }

        std::unique_ptr<ChainStage> stage;
        // The channel step comes first: no reduction when the output has as many channels or more,
        // one group of all channels for mono, and a folding stage otherwise.
        if (outputChannels >= sourceChannels)
            stage = std::make_unique<PassThroughStage>(std::move(adapter), sourceChannels);
        else if (outputChannels == 1)
            stage = std::make_unique<GroupAverageStage>(std::move(adapter), sourceChannels, sourceChannels);
        else
            stage = std::make_unique<ChannelReductionStage>(
                std::make_unique<PassThroughStage>(std::move(adapter), sourceChannels), outputChannels);

        // The rate stage sits on top, so resampling works on the already reduced channel count.
        if (sourceRate != outputRate) {
            if (l != 0)
                stage = std::make_unique<FrameDecimationStage>(std::move(stage), l);
            else if (outputRate > sourceRate)
                stage = std::make_unique<UpsamplingStage>(std::move(stage), sourceRate, outputRate);
            else
                stage = std::make_unique<DownsamplingStage>(std::move(stage), sourceRate, outputRate);
        }
        return std::make_unique<ChainSink>(std::move(stage), outputChannels, outputBits);
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
}

}  // namespace kalderin
