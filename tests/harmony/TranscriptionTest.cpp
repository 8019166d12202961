// Transcription of audio on the grid: a synthesised triad lands on its pitch
// classes, high notes stay out, empty ranges give nothing, and the frame loop
// drives progress and cancellation.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <random>
#include <stdexcept>
#include <vector>

#include "analysis/CurveNotes.h"
#include "analysis/CurveTuning.h"
#include "analysis/NoteTrack.h"
#include "analysis/PitchCurves.h"
#include "api/ProgressState.h"
#include "audio/SampleStream.h"
#include "harmony/NoteSpectrum.h"
#include "harmony/Transcription.h"

using namespace kalderin;

namespace {

// Every source here runs at this rate and grid positions are in samples, so an entry of 44100
// samples is two seconds and its four ticks are 11025 samples each.
constexpr int kRate = 22050;

// Index 47 is 440 Hz with twelve indices to the octave; index 38, for example, is nine below: 440
// * 2^(-9/12) ≈ 261.6 Hz.
double hzOfPitchIndex(double p) { return 440.0 * std::pow(2.0, (p - 47.0) / 12.0); }

// Tones with four harmonics each, summed and scaled to `peak`.
std::vector<int16_t> harmonicChord(const std::vector<double>& pitchIndices, int samples, double peak) {
    // Summed in doubles first, so overlapping partials cannot overflow before the whole mix is
    // scaled down to int16.
    std::vector<double> mix(static_cast<size_t>(samples), 0.0);
    for (double p : pitchIndices) {
        const double f = hzOfPitchIndex(p);
        // Harmonic h + 1 sits at (h + 1) times the fundamental, so a chord's upper partials fall
        // on other pitch indices: the octave 12 up, the twelfth about 19 up, the double octave 24
        // up.
        const double amplitude[4] = {1.0, 0.5, 0.3, 0.2};
        for (int h = 0; h < 4; ++h)
            for (int i = 0; i < samples; ++i)
                mix[static_cast<size_t>(i)] += amplitude[h] * std::sin(2.0 * M_PI * f * (h + 1) * i / kRate);
    }
    // The largest absolute sample sets the scale: after the division the loudest sample lands
    // exactly on `peak`, so a peak of 12000 stays within int16.
    double top = 0.0;
    for (double v : mix) top = std::max(top, std::fabs(v));
    std::vector<int16_t> out(mix.size());
    for (size_t i = 0; i < mix.size(); ++i) out[i] = static_cast<int16_t>(std::lround(mix[i] / top * peak));
    return out;
}

// Folds every bin and frame onto p % 12; since index 47 (440 Hz) falls in class 11, class 0 is
// index 48, and indices 38, 42 and 45 give classes 2, 6 and 9.
std::array<double, 12> pitchClassEnergy(const NoteSpectrum& s) {
    std::array<double, 12> pc{};
    for (const auto& frame : s.frames)
        for (int p = 0; p < NoteSpectrum::kBins; ++p) pc[static_cast<size_t>(p % 12)] += frame[static_cast<size_t>(p)];
    return pc;
}

// Takes the n classes with the most energy, then sorts them by class number so a test can compare
// against a fixed ascending list; stable_sort puts the lower class first on equal energy.
std::vector<int> strongestClasses(const std::array<double, 12>& pc, size_t n) {
    std::vector<int> order(12);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return pc[a] > pc[b]; });
    order.resize(n);
    std::sort(order.begin(), order.end());
    return order;
}

// The progress state is global, so it is reset both on construction and on destruction; otherwise
// a changed stage weight, counter, cancel flag or cancel callback would carry into the next test.
class TranscriptionTest : public ::testing::Test {
protected:
    TranscriptionTest() {
        // Quarter notes at 120 per minute: ticks of 11025 samples, four to an entry.
        grid.setBeatMap({BeatMapEntry{44100, 4, 2, 0, 0}});
        resetEngine();
    }
    ~TranscriptionTest() override { resetEngine(); }
    static void resetEngine() {
        progress().stageWeight = 100;
        progress().progressCounter = 0;
        progress().cancelRequested = 0;
        progress().cancelCheck = nullptr;
    }
    NoteTrack grid;
};

struct TriadCase {
    const char* what;
    unsigned options;
    // The tuning estimate has to absorb this offset: a triad played 0.3 or 0.4 of a semitone off
    // must still land on classes 2, 6 and 9.
    double detune;  // semitones added to every pitch
};

class TriadTest : public TranscriptionTest, public ::testing::WithParamInterface<TriadCase> {};

// C major at pitch indices 38, 42, 45 (pitch classes 2, 6, 9 counted from A#).
TEST_P(TriadTest, EnergyLandsOnTheTriadsPitchClasses) {
    const TriadCase& c = GetParam();
    // Two seconds of chord: two beat map entries, or eight ticks of 11025 samples.
    MemorySampleStream source(harmonicChord({38 + c.detune, 42 + c.detune, 45 + c.detune}, 2 * 44100, 12000), kRate);
    auto s = transcribeToSpectrum(grid, c.options, source, 0, source.length());
    ASSERT_FALSE(s->frames.empty()) << c.what;
    EXPECT_EQ(strongestClasses(pitchClassEnergy(*s), 3), (std::vector<int>{2, 6, 9})) << c.what;
    double top = 0.0;
    for (const auto& f : s->frames) top = std::max(top, *std::max_element(f.begin(), f.end()));
    // The loudest bin of the whole spectrum is exactly 1.0, whichever options were used.
    EXPECT_EQ(top, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Table, TriadTest,
                         ::testing::Values(TriadCase{"bars: per tick, neighbour subtraction",
                                                     kPerTick | kNeighbourSubtraction, 0.0},
                                           TriadCase{"chords: per entry, gaussian, subtraction",
                                                     kGaussianWindow | kNeighbourSubtraction, 0.0},
                                           TriadCase{"plain per tick", kPerTick, 0.0},
                                           TriadCase{"detuned by +0.3 semitone", kPerTick | kNeighbourSubtraction, 0.3},
                                           TriadCase{"detuned by -0.4 semitone", kGaussianWindow, -0.4}));

TEST_F(TranscriptionTest, FramesFollowTheGrid) {
    // One tick of silence, then the triad: the first frame holds only the floor
    // level (-32000, an energy of e^-64) that every silent model note carries.
    auto chord = harmonicChord({38, 42, 45}, 3 * 11025, 12000);
    // One tick of silence before three ticks of chord, so frame boundaries fall exactly where the
    // sound starts.
    std::vector<int16_t> samples(11025, 0);
    samples.insert(samples.end(), chord.begin(), chord.end());
    MemorySampleStream source(samples, kRate);
    auto s = transcribeToSpectrum(grid, kPerTick, source, 0, source.length());
    ASSERT_EQ(s->frames.size(), 4u);
    EXPECT_LT(*std::max_element(s->frames[0].begin(), s->frames[0].end()), 1e-20);
    for (size_t i = 1; i < 4; ++i) EXPECT_GT(s->frames[i][38], 0.0) << i;

    // Starting the range at the chord moves it to frame 0.
    auto shifted = transcribeToSpectrum(grid, kPerTick, source, 11025, source.length());
    ASSERT_EQ(shifted->frames.size(), 3u);
    EXPECT_GT(shifted->frames[0][38], 0.0);
}

// The spectrum without neighbour subtraction that an observer may ask for: the same as a
// transcription without the subtraction, the main result unchanged, and a tone a
// semitone below another (a major seventh under the root) keeps more of its energy.
TEST_F(TranscriptionTest, SpectrumWithoutSubtractionComesBesideTheResult) {
    // Index 37 is added a semitone under the root 38, where neighbour subtraction takes away most.
    MemorySampleStream source(harmonicChord({37, 38, 42, 45}, 2 * 44100, 12000), kRate);
    const unsigned options = kPerTick | kNeighbourSubtraction;
    const auto alone = transcribeToSpectrum(grid, options, source, 0, source.length());
    const auto plain = transcribeToSpectrum(grid, kPerTick, source, 0, source.length());
    TPtr<NoteSpectrum> unsubtracted;
    // Passing the pointer asks for the unsubtracted spectrum as well; the main result must not
    // change because of it.
    const auto withPlain = transcribeToSpectrum(grid, options, source, 0, source.length(), &unsubtracted);
    ASSERT_TRUE(unsubtracted);
    EXPECT_EQ(withPlain->frames, alone->frames);
    EXPECT_EQ(unsubtracted->frames, plain->frames);
    ASSERT_FALSE(alone->frames.empty());
    double keptSubtracted = 0.0, keptPlain = 0.0;
    // The ratio of bin 37 to bin 38 is summed per frame; the 1e-300 floor keeps a frame with an
    // empty bin 38 from dividing by zero.
    for (const auto& f : alone->frames) keptSubtracted += f[37] / std::max(f[38], 1e-300);
    for (const auto& f : plain->frames) keptPlain += f[37] / std::max(f[38], 1e-300);
    EXPECT_GT(keptPlain, keptSubtracted);
}

TEST_F(TranscriptionTest, HighNotesNeverReachTheSpectrum) {
    // A low triad plus loud tones at pitch indices 62 and 71.
    auto low = harmonicChord({38, 42, 45}, 44100, 6000);
    auto high = harmonicChord({62, 71}, 44100, 16000);
    std::vector<int16_t> mix(low.size());
    for (size_t i = 0; i < mix.size(); ++i) mix[i] = static_cast<int16_t>(low[i] + high[i]);
    MemorySampleStream source(mix, kRate);
    // Both frame layouts are checked: per tick and per entry with the Gaussian window.
    for (unsigned options : {kPerTick | kNeighbourSubtraction, kGaussianWindow | kNeighbourSubtraction}) {
        auto s = transcribeToSpectrum(grid, options, source, 0, source.length());
        ASSERT_FALSE(s->frames.empty());
        for (const auto& frame : s->frames)
            for (int p = 59; p < NoteSpectrum::kBins; ++p) EXPECT_EQ(frame[static_cast<size_t>(p)], 0.0) << p;
    }
}

struct RangeCase {
    int32_t start;
    int32_t end;
};

class EmptyRangeTest : public TranscriptionTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(EmptyRangeTest, GivesAnEmptySpectrum) {
    MemorySampleStream source(harmonicChord({38}, 44100, 12000), kRate);
    for (unsigned options : {0u, unsigned{kPerTick}, kGaussianWindow | kNeighbourSubtraction})
        EXPECT_TRUE(transcribeToSpectrum(grid, options, source, GetParam().start, GetParam().end)->frames.empty());
}

// An empty range, a zero-length range, a reversed range and a range wholly after the audio all
// give no frames.
INSTANTIATE_TEST_SUITE_P(Table, EmptyRangeTest,
                         ::testing::Values(RangeCase{0, 0}, RangeCase{5000, 5000}, RangeCase{5000, 100},
                                           RangeCase{50000, 60000}));  // past the end of the audio: silence

TEST_F(TranscriptionTest, SilenceGivesAnEmptySpectrum) {
    MemorySampleStream source(std::vector<int16_t>(44100, 0), kRate);
    EXPECT_TRUE(transcribeToSpectrum(grid, kPerTick, source, 0, source.length())->frames.empty());
}

TEST_F(TranscriptionTest, ProgressMovesByTheStageWeight) {
    MemorySampleStream source(harmonicChord({38}, 44100, 12000), kRate);
    // Starting from 120 shows that the stage adds exactly its weight of 100 on top of what is
    // already counted rather than overwriting the counter.
    progress().progressCounter = 120;
    progress().stageWeight = 100;
    transcribeToSpectrum(grid, kPerTick, source, 0, source.length());
    EXPECT_EQ(progress().progressCounter.load(), 220);
}

int checksSeen = 0;
// Counts each cancel check and raises the flag on the third, so the following checkCancel call
// throws from inside the frame loop.
void cancelOnThirdCheck() {
    if (++checksSeen == 3) progress().cancelRequested = 1;
    checkCancel();
}

TEST_F(TranscriptionTest, CancellationStopsTheFrameLoop) {
    MemorySampleStream source(harmonicChord({38}, 2 * 44100, 12000), kRate);  // 8 ticks, 9 frames
    checksSeen = 0;
    progress().cancelCheck = cancelOnThirdCheck;
    EXPECT_THROW(
        {
            try {
                transcribeToSpectrum(grid, kPerTick, source, 0, source.length());
            } catch (const std::runtime_error& e) {
                // The message must pass through unchanged; the rethrow then lets EXPECT_THROW see
                // the same exception type.
                EXPECT_STREQ(e.what(), "The operation was canceled by user.");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(checksSeen, 3);
    // Integer arithmetic: 100 * 3 / 9 = 33, the stage's weight for three of the nine frames.
    EXPECT_EQ(progress().progressCounter.load(), 100 * 3 / 9);
}

// The peak notes are computed without building curves and notes; they must be
// exactly what the tuning estimate and curve-to-note conversion make of the curves.
TEST(NotesOfPeaks, MatchTheCurveToNoteConversionExactly) {
    std::mt19937 rng(5);
    for (int round = 0; round < 40; ++round) {
        std::uniform_real_distribution<float> pitch(-3.0f, 104.0f);
        std::uniform_real_distribution<float> offset(-0.5f, 0.5f);
        std::uniform_real_distribution<double> logWeight(-30.0, 20.0);
        const float detune = offset(rng);
        std::vector<GridPeak> peaks;
        int32_t pos = 0;
        for (int frame = 0; frame < 20; ++frame) {
            // Frame 7 has zero length, and each later frame is one sample longer, so peak
            // positions never repeat a pattern.
            const int32_t length = frame == 7 ? 0 : 100 + frame;
            for (int k = 0; k < 15; ++k) {
                GridPeak p;
                p.start = pos;
                p.end = pos + length;
                // Mostly near whole semitones plus a shared detuning, so the tuning varies.
                p.pitch = round % 2 ? pitch(rng) : std::round(pitch(rng)) + detune + 0.05f * offset(rng);
                // Every fourth peak of a frame carries zero weight, which both paths must treat
                // alike.
                p.weight = k == 3 ? 0.0f : static_cast<float>(std::exp(logWeight(rng)));
                peaks.push_back(p);
            }
            pos += length;
        }
        PitchCurveSet curves;
        addPeaksAsCurves(peaks, curves);
        NoteTrack track;
        // The reference path: peaks become curves, the curves give a tuning estimate, and the
        // curves are turned into notes on a track.
        emitNotes(0, 99, std::vector<int>(100, 0), estimateTuning(curves), curves, track);
        std::vector<ModelNote> expected;
        // Only start, end, pitch and level are compared, in that order, as the fields of
        // ModelNote.
        for (const auto& n : track.notes()) expected.push_back({n->start, n->end, n->pitch, n->level});
        const std::vector<ModelNote> actual = notesOfPeaks(peaks);
        ASSERT_EQ(actual.size(), expected.size()) << "round " << round;
        for (size_t i = 0; i < actual.size(); ++i)
            ASSERT_EQ(actual[i], expected[i]) << "round " << round << " note " << i;
    }
}

TEST(NotesOfPeaks, NoPeaksOrNoWeightGiveNoNotes) {
    EXPECT_TRUE(notesOfPeaks({}).empty());
    // A single peak with zero weight gives no notes, just as having no peaks at all does.
    EXPECT_TRUE(notesOfPeaks({GridPeak{0, 100, 40.0f, 0.0f}}).empty());
}

struct LiteralCase {
    const char* what;
    unsigned options;
    BeatMapEntry entry;
};

class LiteralModelTest : public TranscriptionTest, public ::testing::WithParamInterface<LiteralCase> {};

// The transcription draws its model notes straight onto the spectrum; storing
// them in tracks and rendering the track must give the same spectrum, bit for bit.
TEST_P(LiteralModelTest, DirectDrawingMatchesTheTrackRoundTrip) {
    const LiteralCase& c = GetParam();
    grid.setBeatMap({c.entry});
    // Five pitches over one and a half entries with Gaussian noise, so many peaks arise and the
    // direct path is checked beyond clean tones.
    auto chord = harmonicChord({26, 38, 42, 45, 50}, 3 * 44100 / 2, 12000);
    std::vector<int16_t> mix(chord.size());
    std::mt19937 rng(9);
    std::normal_distribution<double> noise(0.0, 300.0);
    for (size_t i = 0; i < mix.size(); ++i) mix[i] = static_cast<int16_t>(chord[i] + std::lround(noise(rng)));
    MemorySampleStream source(mix, kRate);
    const bool perTick = (c.options & kPerTick) != 0;
    // Starting at sample 300 moves every frame off the start of the audio, so both paths must clip
    // and offset in the same way.
    auto direct = transcribeToSpectrum(grid, c.options, source, 300, source.length());

    std::vector<GridPeak> peaks;
    collectGridPeaks(grid, perTick, (c.options & kGaussianWindow) != 0, source, 300, source.length(), peaks);
    PitchCurveSet curves;
    addPeaksAsCurves(peaks, curves);
    NoteTrack peakNotes;
    emitNotes(0, 99, std::vector<int>(100, 0), estimateTuning(curves), curves, peakNotes);
    auto model = buildSegmentNotes(peakNotes, grid, (c.options & kNeighbourSubtraction) != 0);
    // The track is rendered per tick or per entry as in the transcription; window and subtraction
    // have already acted on the model notes.
    auto viaTrack = renderNoteSpectrum(*model, perTick ? unsigned{kPerTick} : 0u);

    ASSERT_FALSE(direct->frames.empty()) << c.what;
    ASSERT_EQ(direct->frames.size(), viaTrack->frames.size()) << c.what;
    for (size_t f = 0; f < direct->frames.size(); ++f)
        for (size_t p = 0; p < 100; ++p) ASSERT_EQ(direct->frames[f][p], viaTrack->frames[f][p]) << f << " " << p;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LiteralModelTest,
    ::testing::Values(LiteralCase{"bars", kPerTick | kNeighbourSubtraction, BeatMapEntry{44100, 4, 2, 0, 0}},
                      LiteralCase{"chords", kGaussianWindow | kNeighbourSubtraction, BeatMapEntry{44100, 4, 2, 0, 0}},
                      LiteralCase{"fractional ticks", kPerTick, BeatMapEntry{30001, 7, 2, 0, 0}},
                      LiteralCase{"short entries", kGaussianWindow, BeatMapEntry{9000, 1, 2, 0, 0}}));

TEST(TranscriptionFrames, CountAndClipToTheRange) {
    NoteTrack grid;
    // Four ticks of 250 samples each.
    grid.setBeatMap({BeatMapEntry{1000, 4, 2, 0, 0}});
    EXPECT_EQ(transcriptionFrameCount(grid, true, 0), 1);
    // A range ending exactly on tick 4's start still counts that tick: 5 frames for 1000 samples,
    // 6 for 1001.
    EXPECT_EQ(transcriptionFrameCount(grid, true, 1000), 5);
    EXPECT_EQ(transcriptionFrameCount(grid, true, 1001), 6);
    // Per entry a 2500-sample range covers entries at 0, 1000 and 2000 and gives a count of 4.
    EXPECT_EQ(transcriptionFrameCount(grid, false, 2500), 4);
    // Tick 4 starts at 1000 and the range end at 1100 clips it to 100 samples.
    GridFrame last = transcriptionFrame(grid, true, 4, 1100);
    EXPECT_EQ(last.start, 1000);
    EXPECT_EQ(last.length, 100);
    // Tick 5 starts at 1250, past the range end of 1100, so its length is 0.
    GridFrame beyond = transcriptionFrame(grid, true, 5, 1100);
    EXPECT_EQ(beyond.length, 0);
    // Entry 2 starts at 2000 and is clipped by the range end 2500 to 500 samples.
    GridFrame entry = transcriptionFrame(grid, false, 2, 2500);
    EXPECT_EQ(entry.start, 2000);
    EXPECT_EQ(entry.length, 500);
}

TEST(TranscriptionFrames, FractionalTicksRoundUpTheirLength) {
    NoteTrack grid;
    grid.setBeatMap({BeatMapEntry{1001, 4, 2, 0, 0}});  // 250.25 samples per tick
    // Tick 1 covers 250.25 to 500.5; its start rounds down to 250, and a length of 251 carries the
    // frame to 501, past the tick's fractional end.
    GridFrame f = transcriptionFrame(grid, true, 1, 5000);
    EXPECT_EQ(f.start, 250);
    EXPECT_EQ(f.length, 251);
}

}  // namespace
