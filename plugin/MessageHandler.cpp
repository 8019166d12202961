// The message window's protocol.
#include "plugin/MessageHandler.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "plugin/SequenceParser.h"

namespace vantor {

namespace {

// Indexed by chord number minus 1: numbers 1..6 are majors A..D, 7..12 minors a..d, 13..18 majors
// D#..G#, and 19..24 minors d#..g#.
constexpr std::array<std::string_view, 24> kChordNumberNames{
    "A", "A#", "B", "C",  "C#", "D",  "a", "a#", "b", "c",  "c#", "d",
    "D#", "E", "F", "F#", "G",  "G#", "d#", "e", "f", "f#", "g",  "g#"};

void traceNumber(HostLink& host, const char* prefix, uint32_t value) {
    char line[64];
    // The value is traced as the signed integer it is when read as one.
    std::snprintf(line, sizeof line, "%s%i", prefix, static_cast<int>(static_cast<int32_t>(value)));
    host.trace(line);
}

}  // namespace

void setVolumeLevel(PluginState& state, uint32_t value) {
    float volume = static_cast<float>(value);
    // The value is unsigned, so only the upper bound needs a cap.
    if (volume > 100.0f) volume = 100.0f;
    state.volume.store(volume, std::memory_order_relaxed);
}

bool setPatch(PluginState& state, uint32_t value) {
    if (value >= static_cast<uint32_t>(kPatchCount)) return false;
    state.patch.store(static_cast<int32_t>(value), std::memory_order_relaxed);
    // The phaseResets bump comes after the reset and uses release order; an audio block that
    // loaded the counter earlier then sees a change and does not store its own phases over this
    // reset.
    state.resetPhases();
    state.phaseResets.fetch_add(1, std::memory_order_release);
    return true;
}

std::string_view chordNumberName(uint32_t number) {
    if (number < 1 || number > kChordNumberNames.size()) return {};
    return kChordNumberNames[number - 1];
}

// For the volume, patch and chord codes the number is carried in `size` and `data` is unused; only
// the sequence code reads `data`.
void handleCopyData(PluginState& state, HostLink& host, uintptr_t code, const void* data, uint32_t size) {
    if (code == kCodeSetVolumeLevel) {
        traceNumber(host, "setVolumeLevel:", size);
        setVolumeLevel(state, size);
    } else if (code == kCodeSetPatch) {
        traceNumber(host, "setPatch:", size);
        // An out-of-range patch is still traced, but the state is left unchanged.
        setPatch(state, size);
    } else if (code == kCodeSetChord) {
        host.trace(std::string("setChord:").append(chordNumberName(size)));
    } else if (code == kCodeSetSequence) {
        const char* text = static_cast<const char*>(data);
        host.trace("setSequence:");
        // strnlen stops at `size`, so the trace never reads past the sent bytes, even when the
        // text has no terminator.
        host.trace(text ? std::string_view(text, strnlen(text, size)) : std::string_view());
        host.trace("----------------");
        setSequence(state, text, size);
    }
}

}  // namespace vantor
