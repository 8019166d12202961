// The three instruments: the constants of each recording and the loaded sample data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantor {

struct PatchConstants {
    int32_t resourceId;   // RAW resource of the Windows build
    int32_t sampleCount;  // samples in the recording
    int32_t rate;         // recording rate, Hz
    float pitch;          // recorded pitch, Hz
    int32_t loopStart;    // sample indices; the voice repeats [loopStart, loopEnd)
    int32_t loopEnd;
    float gain;
};

inline constexpr int kPatchCount = 3;

inline constexpr std::array<PatchConstants, kPatchCount> kPatches{{
    {105, 133107, 44100, 440.0f, 86761, 133107, 1.5f},
    {108, 102147, 48000, 440.0f, 88256, 88693, 2.5f},
    {107, 67420, 44100, 523.2511f, 12478, 67420, 1.0f},
}};

// One patch's recording, kept with guard samples past its end so that a voice can always
// read the sample after the one it is on: where the recording stops, the guard carries the
// loop on from its start, so the interpolation across the loop seam stays inside the data.
class PatchRecording {
public:
    // Takes 16-bit signed little-endian samples (an odd last byte is ignored).
    void load(const PatchConstants& constants, const uint8_t* bytes, size_t size);
    void clear() { samples_.clear(); recorded_ = 0; }

    bool empty() const { return recorded_ == 0; }
    size_t recordedSamples() const { return recorded_; }
    // Readable at every index 0..loopEnd + 1 of the patch once loaded.
    const int16_t* data() const { return samples_.data(); }

private:
    std::vector<int16_t> samples_;
    size_t recorded_ = 0;
};

}  // namespace vantor
