/*
 * Writes an extended result as a single-track Standard MIDI File. Each beat tick becomes one
 * quarter note of 480 MIDI ticks, so beat lengths go into tempo events rather than into note
 * times. Meta events, note-offs and note-ons are collected with absolute times. They are then
 * stably sorted by time and order and written as delta times into the track chunk, which follows
 * the header.
 */
#include "extended/MidiFileWriter.h"

#include <algorithm>
#include <cmath>

namespace kalderin::extended {

namespace {

constexpr uint8_t kVelocity = 80;

struct Event {
    uint32_t tick;
    // With note-offs ordered before note-ons, a chord ends before the next one starts the same
    // note at that tick.
    int order;  // at one tick: meta events, then note-offs, then note-ons
    std::vector<uint8_t> bytes;
};

void appendBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    // Writes the low `bytes` bytes of value, most significant first.
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Microseconds per quarter for a beat of `seconds`, kept in the 24-bit field.
uint32_t tempoOf(double seconds) {
    // Rounds to the nearest microsecond. The clamp keeps the value within the three bytes a tempo
    // event holds. Example: a 0.5 s beat gives 500000.
    double us = std::floor(seconds * 1.0e6 + 0.5);
    return static_cast<uint32_t>(std::clamp(us, 1.0, 16777215.0));
}

std::vector<uint8_t> timeSignature(int beats) {
    // Numerator, denominator as a power of two (quarter), clocks per click, 32nds per quarter.
    return {0xFF, 0x58, 0x04, static_cast<uint8_t>(std::clamp(beats, 1, 255)), 2, 24, 8};
}

}  // namespace

std::vector<uint8_t> midiVariableLength(uint32_t value) {
    std::vector<uint8_t> out{static_cast<uint8_t>(value & 0x7F)};
    while (value >>= 7) out.insert(out.begin(), static_cast<uint8_t>(0x80 | (value & 0x7F)));
    return out;
}

std::vector<int> blockChordNotes(const ChordState& chord, int bass) {
    if (chord.quality == ChordQuality::None) return {};
    // The bass note (the root when bass is -1) sits in the octave from 36, and the chord tones
    // start at 60 + root.
    std::vector<int> notes{36 + (bass >= 0 ? bass : chord.root)};
    const int root = 60 + chord.root;
    notes.push_back(root);
    notes.push_back(root + thirdInterval(chord.quality));
    notes.push_back(root + 7);
    if (int s = seventhInterval(chord.quality); s >= 0) notes.push_back(root + s);
    return notes;
}

std::vector<uint8_t> midiFileBytes(const ExtendedResult& result) {
    // tickTimes holds beat boundaries, so there is one beat fewer than entries. An empty list
    // gives -1, and no tempo or note-end times are drawn from it.
    const int ticks = static_cast<int>(result.tickTimes.size()) - 1;
    auto midiTick = [](int beatTick) { return static_cast<uint32_t>(beatTick) * kMidiTicksPerQuarter; };
    std::vector<Event> events;
    events.push_back({0, 0, {0xFF, 0x03, 8, 'K', 'a', 'l', 'd', 'e', 'r', 'i', 'n'}});

    // One tempo event per beat whose length differs from the last one written.
    uint32_t lastTempo = 0;
    for (int t = 0; t < ticks; ++t) {
        uint32_t tempo = tempoOf(result.tickTimes[t + 1] - result.tickTimes[t]);
        // lastTempo starts at 0, which tempoOf never returns, so the first beat writes a tempo.
        if (tempo == lastTempo) continue;
        std::vector<uint8_t> e{0xFF, 0x51, 0x03};
        appendBigEndian(e, tempo, 3);
        events.push_back({midiTick(t), 1, e});
        lastTempo = tempo;
    }

    // Time signatures: the lead-in before the first bar, then each bar length as it changes.
    std::vector<int> starts(result.barStartTicks.begin(), result.barStartTicks.end());
    int lastBeats = -1;
    // A first bar that starts after tick 0 leaves a lead-in, which gets its own length as a time
    // signature at tick 0.
    if (!starts.empty() && starts.front() > 0) {
        events.push_back({0, 2, timeSignature(starts.front())});
        lastBeats = starts.front();
    }
    for (size_t i = 0; i < starts.size(); ++i) {
        // A bar's length is the distance to the next start. The last bar reuses the previous
        // distance, or result.meter when it is the only start.
        int beats = i + 1 < starts.size() ? starts[i + 1] - starts[i] : (i > 0 ? starts[i] - starts[i - 1] : result.meter);
        if (beats <= 0 || beats == lastBeats || starts[i] >= ticks) continue;
        events.push_back({midiTick(starts[i]), 2, timeSignature(beats)});
        lastBeats = beats;
    }

    for (size_t i = 0; i < result.chords.size() && i < result.chordStartTicks.size(); ++i) {
        const int first = result.chordStartTicks[i];
        // The last chord sounds until the end of the beats.
        const int end = i + 1 < result.chordStartTicks.size() ? result.chordStartTicks[i + 1] : ticks;
        for (int note : blockChordNotes(result.chords[i].chord, result.chords[i].bass)) {
            events.push_back({midiTick(first), 4, {0x90, static_cast<uint8_t>(note), kVelocity}});
            events.push_back({midiTick(end), 3, {0x80, static_cast<uint8_t>(note), 0}});
        }
    }
    // stable_sort keeps insertion order among equal tick and order, such as the notes of one
    // chord.
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.tick != b.tick ? a.tick < b.tick : a.order < b.order; });

    std::vector<uint8_t> track;
    uint32_t now = 0;
    for (const Event& e : events) {
        // Events are sorted, so e.tick - now is never negative.
        for (uint8_t b : midiVariableLength(e.tick - now)) track.push_back(b);
        track.insert(track.end(), e.bytes.begin(), e.bytes.end());
        now = e.tick;
    }
    // Delta 0 followed by the end-of-track meta event.
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});

    // Header chunk: length 6, format 0 and one track, followed by the division.
    std::vector<uint8_t> file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1};
    appendBigEndian(file, kMidiTicksPerQuarter, 2);
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    appendBigEndian(file, static_cast<uint32_t>(track.size()), 4);
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

}  // namespace kalderin::extended
