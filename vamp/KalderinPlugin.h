// The engine as a Vamp plug-in: keeps the host's blocks, and when the host asks for
// the remaining features runs the same analysis as for a file on that audio, held in
// memory. Outputs: chords per bar, beats, bars with their beat counts, bass notes, and
// from the per-beat (extended) analysis its chords, their confidence, the key and downbeats.
#pragma once

#include <vamp-sdk/Plugin.h>

#include "vamp/HostBlocks.h"

namespace kalderin_vamp {

class KalderinPlugin : public Vamp::Plugin {
public:
    explicit KalderinPlugin(float inputSampleRate);

    std::string getIdentifier() const override { return "kalderin"; }
    std::string getName() const override { return "Kalderin Chords"; }
    std::string getDescription() const override;
    std::string getMaker() const override { return "Kalderin"; }
    int getPluginVersion() const override { return 2; }
    std::string getCopyright() const override { return "Kalderin developers"; }

    InputDomain getInputDomain() const override { return TimeDomain; }
    // One frame per block: a host pads only its last block with zeros, and with a
    // block of one frame that padding can be told from the audio exactly.
    size_t getPreferredBlockSize() const override { return 1; }
    size_t getPreferredStepSize() const override { return 1; }
    size_t getMinChannelCount() const override { return 1; }
    size_t getMaxChannelCount() const override { return kMaxChannels; }

    OutputList getOutputDescriptors() const override;
    // "vocabulary": 0 majmin (default), 1 sevenths, for the per-beat chord outputs.
    ParameterList getParameterDescriptors() const override;
    float getParameter(std::string identifier) const override;
    void setParameter(std::string identifier, float value) override;

    bool initialise(size_t channels, size_t stepSize, size_t blockSize) override;
    void reset() override;
    FeatureSet process(const float* const* inputBuffers, Vamp::RealTime timestamp) override;
    FeatureSet getRemainingFeatures() override;

    // The channels the engine's conversion chain mixes itself, so no host mixes them first.
    static constexpr size_t kMaxChannels = 8;

private:
    HostBlocks blocks_;
    bool initialised_ = false;
    bool sevenths_ = false;
};

}  // namespace kalderin_vamp
