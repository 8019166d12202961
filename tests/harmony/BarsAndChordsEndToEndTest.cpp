// Bar detection and chord recognition on synthesised audio: a steady beat, one
// triad per bar with its root in the bass.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/IntensityCurve.h"
#include "analysis/NoteTrack.h"
#include "audio/SampleStream.h"
#include "harmony/BarDetection.h"
#include "harmony/ChordRecognition.h"
#include "harmony/PitchClassProfile.h"
#include "result/ChordNames.h"

using namespace kalderin;

namespace {

// Sample rate of the synthesised audio; at this rate kBeat is half a second.
constexpr int kRate = 22050;
constexpr int kBeat = 11025;  // 120 beats per minute
constexpr int kBeatsPerBar = 4;

// Pitch index (A#0 = 0) of a MIDI note number.
int pitchIndexOf(int midi) { return midi - 22; }
double frequencyOf(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// The third is rootMidi + 3 when minor and rootMidi + 4 otherwise, and the fifth is rootMidi + 7.
struct Triad {
    const char* name;  // expected chord name
    int rootMidi;      // root in the fourth octave
    bool minor;
};

// The audio and the inputs that detectBars and recogniseChords take; result doubles as the output
// track.
struct Piece {
    std::vector<int16_t> samples;
    TPtr<NoteTrack> result, bass;
    TPtr<IntensityCurve> intensity;
    int beats = 0;
};

// Every beat restarts the same plucked notes, so a bar of one chord repeats itself exactly.
Piece synthesise(const std::vector<Triad>& bars) {
    Piece p;
    // Eight bars give 32 beats, so 32 * 11025 = 352800 samples.
    p.beats = static_cast<int>(bars.size()) * kBeatsPerBar;
    p.samples.assign(static_cast<size_t>(p.beats) * kBeat, 0);
    p.result = makeT<NoteTrack>();
    p.bass = makeT<NoteTrack>();
    // Each beat starts as its own one-beat entry of kBeat samples, so any longer bar in the map
    // afterwards was made by detectBars.
    p.result->setBeatMap(std::vector<BeatMapEntry>(static_cast<size_t>(p.beats), BeatMapEntry{kBeat, 1, 2, 0, 0}));

    for (int beat = 0; beat < p.beats; ++beat) {
        const Triad& t = bars[static_cast<size_t>(beat / kBeatsPerBar)];
        // Three chord tones plus the root two octaves down, louder at 3500 so the bass stands out.
        std::vector<std::pair<int, double>> notes = {
            {t.rootMidi, 2500.0}, {t.rootMidi + (t.minor ? 3 : 4), 2500.0}, {t.rootMidi + 7, 2500.0},
            {t.rootMidi - 24, 3500.0}};
        for (int n = 0; n < kBeat; ++n) {
            // The envelope decays from 1 to e^-3 (about 0.05) within the beat. The loudest
            // possible sum is (3 * 2500 + 3500) * (1 + 1/2 + 1/3), about 20167, which stays inside
            // int16.
            double env = std::exp(-3.0 * n / kBeat);
            double v = 0.0;
            for (auto [midi, amp] : notes)
                for (int h = 1; h <= 3; ++h)
                    v += amp / h * std::sin(2.0 * M_PI * frequencyOf(midi) * h * n / kRate);
            p.samples[static_cast<size_t>(beat) * kBeat + static_cast<size_t>(n)] = static_cast<int16_t>(env * v);
        }
        // The bass note spans exactly this beat's samples, with its end inclusive, at the pitch
        // index of the low root.
        p.bass->addNote(beat * kBeat, (beat + 1) * kBeat - 1, pitchIndexOf(t.rootMidi - 24), 0, 0, 1, 1);
    }

    // Onset strength: a pulse at every beat, 2 ms hops.
    p.intensity = makeT<IntensityCurve>();
    // 44.1 samples per hop.
    p.intensity->step = kRate * 0.002;
    // 352800 / 44.1 = 8000 hops, and the extra slot covers the sample count's last partial hop.
    p.intensity->values.assign(static_cast<size_t>(p.samples.size() / p.intensity->step) + 1, 0.0f);
    for (int beat = 0; beat < p.beats; ++beat)
        p.intensity->values[static_cast<size_t>(std::floor(beat * kBeat / p.intensity->step + 0.5))] = 1.0f;
    return p;
}

}  // namespace

TEST(BarsAndChords, TriadsOneChordPerBarComeBackAtTheirBars) {
    const std::vector<Triad> bars = {{"C", 60, false}, {"F", 65, false}, {"G", 67, false}, {"a", 69, true},
                                     {"C", 60, false}, {"d", 62, true},  {"G", 67, false}, {"C", 60, false}};
    Piece p = synthesise(bars);
    MemorySampleStream source(p.samples, kRate);
    const int32_t end = static_cast<int32_t>(p.samples.size());

    // The output track is the same object as the input result, so the beat map is rewritten in
    // place.
    ASSERT_TRUE(detectBars(p.result, p.bass, source, 0, end, "piece", p.intensity, kBarDetectionKind, *p.result));
    // Bars of four beats from beat 4 on; beat 0 is a lead-in and beats 1-3 close the first bar.
    const auto& map = p.result->beatMap();
    ASSERT_GE(map.size(), 3u);
    EXPECT_EQ(map[0].count, 1);
    EXPECT_EQ(map[1].count, 3);
    EXPECT_EQ(map[2].count, 4);
    EXPECT_EQ(map[2].length, 4 * kBeat);

    TPtr<PitchClassProfile> profile;
    ASSERT_TRUE(recogniseChords(p.result, p.bass, source, 0, end, kChordRecognitionKind, *p.result, profile));
    ASSERT_TRUE(profile);
    // Chords are stored one per beat, so beat b must carry the chord of bar b / 4.
    ASSERT_GE(p.result->chords.size(), static_cast<size_t>(p.beats));
    for (int beat = 0; beat < p.beats; ++beat)
        EXPECT_EQ(chordName(p.result->chords[static_cast<size_t>(beat)]), bars[static_cast<size_t>(beat / 4)].name)
            << "beat " << beat;
}

// With the same chord in every bar, detectBars reports failure and must leave the
// one-beat-per-entry map exactly as it was.
TEST(BarsAndChords, HarmonyThatNeverChangesFindsNoBars) {
    Piece p = synthesise(std::vector<Triad>(8, Triad{"C", 60, false}));
    MemorySampleStream source(p.samples, kRate);
    const std::vector<BeatMapEntry> before = p.result->beatMap();
    EXPECT_FALSE(detectBars(p.result, p.bass, source, 0, static_cast<int32_t>(p.samples.size()), "piece", p.intensity,
                            kBarDetectionKind, *p.result));
    EXPECT_EQ(p.result->beatMap(), before);
}

// Kind 2 for bars and kind 3 for chords are rejected, so both calls fail even on a valid piece.
TEST(BarsAndChords, UnknownKindsFail) {
    Piece p = synthesise({{"C", 60, false}, {"F", 65, false}});
    MemorySampleStream source(p.samples, kRate);
    TPtr<PitchClassProfile> profile;
    EXPECT_FALSE(detectBars(p.result, p.bass, source, 0, 1000, "piece", p.intensity, 2, *p.result));
    EXPECT_FALSE(recogniseChords(p.result, p.bass, source, 0, 1000, 3, *p.result, profile));
}
