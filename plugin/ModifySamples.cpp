// The audio callback.
#include "plugin/ModifySamples.h"

#include <algorithm>
#include <cstddef>

#include "plugin/ChordVoices.h"

namespace vantor {

namespace {

// Clamps a mixed value to the signed 16-bit range.
int16_t saturate16(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }
// 8-bit samples are unsigned, with 128 as silence; the value passed in is already offset back by
// 128.
uint8_t saturate8(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// The three voices of one block. Held by value inside the mixing loops so that the
// phases and steps stay in registers.
struct ChordBlock {
    VoiceSetup setup;
    long double step[3];
    float phase[3];
};

// Copies the block's setup, steps and phases into locals for the loop; storeInto writes back only
// the phases.
class Voices {
public:
    explicit Voices(const ChordBlock& b)
        : setup_(b.setup), step0_(b.step[0]), step1_(b.step[1]), step2_(b.step[2]),
          phase0_(b.phase[0]), phase1_(b.phase[1]), phase2_(b.phase[2]) {}
    int32_t root() { return nextVoiceValue(phase0_, step0_, setup_); }
    int32_t third() { return nextVoiceValue(phase1_, step1_, setup_); }
    int32_t fifth() { return nextVoiceValue(phase2_, step2_, setup_); }
    int32_t nextSum() {
        // Naming r and t fixes the call order root, third, fifth.
        const int32_t r = root();
        const int32_t t = third();
        return r + t + fifth();
    }
    void storeInto(ChordBlock& b) const {
        b.phase[0] = phase0_;
        b.phase[1] = phase1_;
        b.phase[2] = phase2_;
    }

private:
    const VoiceSetup setup_;
    const long double step0_, step1_, step2_;
    float phase0_, phase1_, phase2_;
};

void mix16(int16_t* s, size_t frames, int32_t channels, ChordBlock* chord) {
    const size_t stride = static_cast<size_t>(channels);
    // With no chord, the block is only lowered to a quarter; integer division truncates toward
    // zero, so -7 becomes -1.
    if (!chord) {
        for (size_t f = 0; f < frames; ++f) {
            s[f * stride] = static_cast<int16_t>(s[f * stride] / 4);
            if (channels == 2) s[f * stride + 1] = static_cast<int16_t>(s[f * stride + 1] / 4);
        }
        return;
    }
    Voices voices(*chord);
    if (channels == 2) {
        for (size_t f = 0; f < frames; ++f) {
            // Each voice value goes to both channels, voice by voice.
            int32_t left = s[2 * f] / 4;
            // Each channel is lowered to a quarter first; the three voice values are then added to
            // both channels and the sum is saturated.
            int32_t right = s[2 * f + 1] / 4;
            int32_t value = voices.root();
            left += value;
            right += value;
            value = voices.third();
            left += value;
            right += value;
            value = voices.fifth();
            left += value;
            right += value;
            s[2 * f] = saturate16(left);
            s[2 * f + 1] = saturate16(right);
        }
    } else {
        // One channel, or more than two: only the first channel of each frame changes.
        for (size_t f = 0; f < frames; ++f) s[f * stride] = saturate16(s[f * stride] / 4 + voices.nextSum());
    }
    // Only the block's phases are updated; the caller decides whether to store them into the
    // state.
    voices.storeInto(*chord);
}

void mix8(uint8_t* s, size_t frames, int32_t channels, ChordBlock* chord) {
    // 8-bit samples are processed as byte pairs over frames·channels/2 bytes. In mono a pair is
    // two frames, so each byte gets its own voice sum; otherwise both bytes take the same sum.
    const size_t pairs = frames * static_cast<size_t>(channels) / 2;
    ChordBlock silent{};
    // A zero block lets Voices be built even without a chord; its voices are never stepped in that
    // case.
    Voices voices(chord ? *chord : silent);
    for (size_t k = 0; k < pairs; ++k) {
        int32_t sum0 = 0;
        int32_t sum1 = 0;
        if (chord) {
            sum0 = voices.nextSum();
            sum1 = channels == 1 ? voices.nextSum() : sum0;
        }
        // The voice sum is scaled down by 256 for 8 bits. For example, byte 200 with sum 2560:
        // 72/4 + 10 = 28, stored as 156.
        const int32_t low = (static_cast<int32_t>(s[2 * k]) - 128) / 4 + sum0 / 256;
        const int32_t high = (static_cast<int32_t>(s[2 * k + 1]) - 128) / 4 + sum1 / 256;
        s[2 * k] = saturate8(low + 128);
        s[2 * k + 1] = saturate8(high + 128);
    }
    if (chord) voices.storeInto(*chord);
}

}  // namespace

void followPlayback(PluginState& state, HostLink& host, int32_t frames, int32_t rate) {
    double t;
    // On a resync, the position asked of the host replaces the counted time; if the query fails,
    // the last known position is used. The chord is silenced and forgotten, so the lookup below
    // sets it again.
    if (state.resync.exchange(false, std::memory_order_relaxed)) {
        int64_t position = 0;
        if (host.queryWinamp(kQueryOutputPosition, position)) state.lastPositionMs = static_cast<int32_t>(position);
        t = state.lastPositionMs * 0.001;
        state.silent.store(true, std::memory_order_relaxed);
        state.currentItem = kNoCurrentItem;
        state.resetPhases();
    } else {
        // Otherwise time advances by the block's length; for example, 441 frames at 44100 Hz adds
        // 0.01 s.
        t = state.playbackTime + static_cast<double>(frames) / rate;
    }
    state.playbackTime = t;

    // The chord in force: the last item that starts before t, scanning from the front.
    const int32_t count = std::min(state.itemCount.load(std::memory_order_relaxed), kMaxSequenceItems);
    // If the first item does not start before t, no chord is chosen. The scan stops at the first
    // later item that is not before t.
    if (count > 0 && state.items[0].time < t) {
        int32_t due = 0;
        while (due + 1 < count && state.items[static_cast<size_t>(due + 1)].time < t) ++due;
        // setChord runs only when the item changes, because it resets the phases.
        if (due != state.currentItem) {
            state.currentItem = due;
            setChord(state, state.items[static_cast<size_t>(due)].chord);
        }
    }
}

int32_t modifySamples(PluginState& state, HostLink& host, void* samples, int32_t frames, int32_t bits,
                      int32_t channels, int32_t rate) {
    // Returning here, before followPlayback, keeps frames/rate from dividing by zero and leaves
    // the playback time where it was.
    if (frames <= 0 || rate <= 0) return frames;
    // The playback position moves on whatever the block holds.
    followPlayback(state, host, frames, rate);
    // Playback time has already moved on, even for a block that is not mixed.
    if (!samples || channels <= 0 || (bits != 16 && bits != 8)) return frames;

    const int32_t patch = state.patch.load(std::memory_order_relaxed);
    // A voice sounds only when a chord is in force and the current patch has a recording.
    const bool sounding = !state.silent.load(std::memory_order_relaxed) &&
                          !state.recordings[static_cast<size_t>(patch)].empty();
    ChordBlock block{};
    // This snapshot is compared after mixing; if a patch change has bumped the counter meanwhile,
    // the stale phases are not stored.
    const uint32_t resets = state.phaseResets.load(std::memory_order_acquire);
    if (sounding) {
        block.setup = voiceSetupFor(state, patch, state.volume.load(std::memory_order_relaxed));
        for (int v = 0; v < 3; ++v) {
            // The step is the recording rate over its pitch, times frequency over the output rate;
            // for patch 0 at 440 Hz and 44100 Hz output it is 1.0.
            block.step[v] = phaseStep(kPatches[static_cast<size_t>(patch)], state.frequency[static_cast<size_t>(v)], rate);
            block.phase[v] = state.phase[static_cast<size_t>(v)].load(std::memory_order_relaxed);
        }
    }
    // A null chord makes the mixers only lower the level.
    ChordBlock* chord = sounding ? &block : nullptr;
    const size_t n = static_cast<size_t>(frames);
    if (bits == 16)
        mix16(static_cast<int16_t*>(samples), n, channels, chord);
    else
        mix8(static_cast<uint8_t*>(samples), n, channels, chord);

    // A patch change during the block has reset the phases: keep that reset.
    if (sounding && state.phaseResets.load(std::memory_order_acquire) == resets)
        for (int v = 0; v < 3; ++v) state.phase[static_cast<size_t>(v)].store(block.phase[v], std::memory_order_relaxed);
    // The whole block is always reported as processed.
    return frames;
}

}  // namespace vantor
