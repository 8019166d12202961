// The chord's three sampled-instrument voices: choosing their pitches from a chord text and
// producing one output value per voice step.
#pragma once

#include <cmath>
#include <cstdint>

#include "plugin/PatchTable.h"
#include "plugin/PluginState.h"

namespace vantor {

// Sets root, third and fifth from the first two characters of `text` and restarts the
// voices; "?" (and any text that names no chord) silences them.
void setChord(PluginState& state, const char* text);

// What a voice needs of the current patch for one block.
struct VoiceSetup {
    const int16_t* samples;  // the recording, readable up to loopEnd + 1
    float loopStart;
    float loopEnd;
    float loopLength;
    double gain;
    double volume;
};

VoiceSetup voiceSetupFor(const PluginState& state, int32_t patch, float volume);

// Phase advance per output sample, kept in extended precision.
inline long double phaseStep(const PatchConstants& c, float frequency, int32_t rate) {
    return static_cast<long double>(c.rate) / c.pitch * frequency / rate;
}

// Brings a phase that no loop wrap can bring back (a wild output rate) into the loop.
float recoverPhase(float phase, const VoiceSetup& v);

// One output value of a voice; advances its phase by `step` with the loop wrap.
inline int32_t nextVoiceValue(float& phase, long double step, const VoiceSetup& v) {
    float p = static_cast<float>(static_cast<long double>(phase) + step);
    if (p > v.loopEnd) p = p - v.loopLength;
    if (!(p >= 0.0f && p <= v.loopEnd)) [[unlikely]] p = recoverPhase(p, v);
    phase = p;
    const int32_t i = static_cast<int32_t>(p);
    const double a = v.samples[i];
    const double b = v.samples[i + 1];
    const double value = a + (b - a) * static_cast<double>(p - static_cast<float>(i));
    return static_cast<int32_t>(value * v.gain * v.volume * 0.002);
}

// voice_sample: one output value of one voice of the state's current patch at output rate
// `rate` and tone `frequency`; advances `phase`. 0 when the patch has no recording.
int32_t voiceSample(const PluginState& state, float& phase, int32_t rate, float frequency);

}  // namespace vantor
