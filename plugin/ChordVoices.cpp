// The chord's three sampled-instrument voices.
#include "plugin/ChordVoices.h"

namespace vantor {

namespace {

// Semitones above A 440 Hz of the root letters A..G.
constexpr int kLetterSemitones[7] = {0, 2, 3, 5, 7, 8, 10};

}  // namespace

// An uppercase letter gives a major chord and a lowercase one a minor chord; a '#' after it raises
// the root by one semitone. For example, "c#" gives 3 + 1 = 4 semitones, so the root is
// 440·2^(4/12) ≈ 554.37 Hz.
void setChord(PluginState& state, const char* text) {
    const char first = text ? text[0] : '\0';
    bool major;
    int semitones;
    if (first >= 'A' && first <= 'G') {
        major = true;
        semitones = kLetterSemitones[first - 'A'];
    } else if (first >= 'a' && first <= 'g') {
        major = false;
        semitones = kLetterSemitones[first - 'a'];
    } else {
        // "?" means silence; a text naming no chord has no pitch and is silent as well.
        state.silent.store(true, std::memory_order_relaxed);
        return;
    }
    // text is non-null here because first was a letter; for a one-letter text, text[1] is its
    // terminator.
    if (text[1] == '#') ++semitones;
    const float root = static_cast<float>(440.0 * std::pow(2.0, semitones / 12.0));
    state.frequency[0] = root;
    // 2^(1/3) is four semitones (a major third) and 2^(1/4) is three (a minor third); the fifth is
    // seven. For "C": root ≈ 523.25 Hz, third ≈ 659.26 Hz, fifth ≈ 783.99 Hz.
    state.frequency[1] = static_cast<float>(root * std::pow(2.0, major ? 1.0 / 3.0 : 1.0 / 4.0));
    state.frequency[2] = static_cast<float>(root * std::pow(2.0, 7.0 / 12.0));
    // The phases are reset before silent is cleared, so the voices restart from the start of the
    // recording.
    state.resetPhases();
    state.silent.store(false, std::memory_order_relaxed);
}

VoiceSetup voiceSetupFor(const PluginState& state, int32_t patch, float volume) {
    const PatchConstants& c = kPatches[static_cast<size_t>(patch)];
    return VoiceSetup{state.recordings[static_cast<size_t>(patch)].data(),
                      static_cast<float>(c.loopStart),
                      static_cast<float>(c.loopEnd),
                      static_cast<float>(c.loopEnd - c.loopStart),
                      static_cast<double>(c.gain),
                      static_cast<double>(volume)};
}

// A non-finite or negative phase restarts at 0; anything else is folded into the loop. For
// example, with loopStart 12478 and loopLength 54942, phase 70000 becomes 12478 + 2580 = 15058.
float recoverPhase(float phase, const VoiceSetup& v) {
    if (!std::isfinite(phase) || phase < 0.0f) return 0.0f;
    return v.loopStart + std::fmod(phase - v.loopStart, v.loopLength);
}

// An empty recording yields 0 and leaves the phase untouched.
int32_t voiceSample(const PluginState& state, float& phase, int32_t rate, float frequency) {
    const int32_t patch = state.patch.load(std::memory_order_relaxed);
    if (state.recordings[static_cast<size_t>(patch)].empty()) return 0;
    const VoiceSetup setup = voiceSetupFor(state, patch, state.volume.load(std::memory_order_relaxed));
    return nextVoiceValue(phase, phaseStep(kPatches[static_cast<size_t>(patch)], frequency, rate), setup);
}

}  // namespace vantor
