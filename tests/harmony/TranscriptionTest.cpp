// Transcription of audio on the grid: a synthesised triad lands on its pitch
// classes, high notes stay out, empty ranges give nothing, and the frame loop
// drives progress and cancellation.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "analysis/NoteTrack.h"
#include "api/EngineState.h"
#include "audio/SampleStream.h"
#include "harmony/NoteSpectrum.h"
#include "harmony/Transcription.h"

using namespace kalderin;

namespace {

constexpr int kRate = 22050;

double hzOfPitchIndex(double p) { return 440.0 * std::pow(2.0, (p - 47.0) / 12.0); }

// Tones with four harmonics each, summed and scaled to `peak`.
std::vector<int16_t> harmonicChord(const std::vector<double>& pitchIndices, int samples, double peak) {
    std::vector<double> mix(static_cast<size_t>(samples), 0.0);
    for (double p : pitchIndices) {
        const double f = hzOfPitchIndex(p);
        const double amplitude[4] = {1.0, 0.5, 0.3, 0.2};
        for (int h = 0; h < 4; ++h)
            for (int i = 0; i < samples; ++i)
                mix[static_cast<size_t>(i)] += amplitude[h] * std::sin(2.0 * M_PI * f * (h + 1) * i / kRate);
    }
    double top = 0.0;
    for (double v : mix) top = std::max(top, std::fabs(v));
    std::vector<int16_t> out(mix.size());
    for (size_t i = 0; i < mix.size(); ++i) out[i] = static_cast<int16_t>(std::lround(mix[i] / top * peak));
    return out;
}

std::array<double, 12> pitchClassEnergy(const NoteSpectrum& s) {
    std::array<double, 12> pc{};
    for (const auto& frame : s.frames)
        for (int p = 0; p < NoteSpectrum::kBins; ++p) pc[static_cast<size_t>(p % 12)] += frame[static_cast<size_t>(p)];
    return pc;
}

std::vector<int> strongestClasses(const std::array<double, 12>& pc, size_t n) {
    std::vector<int> order(12);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return pc[a] > pc[b]; });
    order.resize(n);
    std::sort(order.begin(), order.end());
    return order;
}

class TranscriptionTest : public ::testing::Test {
protected:
    TranscriptionTest() {
        // Quarter notes at 120 per minute: ticks of 11025 samples, four to an entry.
        grid.setBeatMap({BeatMapEntry{44100, 4, 2, 0, 0}});
        resetEngine();
    }
    ~TranscriptionTest() override { resetEngine(); }
    static void resetEngine() {
        engine().stageWeight = 100;
        engine().progressCounter = 0;
        engine().cancelRequested = 0;
        engine().cancelCheck = nullptr;
    }
    NoteTrack grid;
};

struct TriadCase {
    const char* what;
    unsigned options;
    double detune;  // semitones added to every pitch
};

class TriadTest : public TranscriptionTest, public ::testing::WithParamInterface<TriadCase> {};

// C major at pitch indices 38, 42, 45 (pitch classes 2, 6, 9 counted from A#).
TEST_P(TriadTest, EnergyLandsOnTheTriadsPitchClasses) {
    const TriadCase& c = GetParam();
    MemorySampleStream source(harmonicChord({38 + c.detune, 42 + c.detune, 45 + c.detune}, 2 * 44100, 12000), kRate);
    auto s = transcribeToSpectrum(grid, c.options, source, 0, source.length());
    ASSERT_FALSE(s->frames.empty()) << c.what;
    EXPECT_EQ(strongestClasses(pitchClassEnergy(*s), 3), (std::vector<int>{2, 6, 9})) << c.what;
    double top = 0.0;
    for (const auto& f : s->frames) top = std::max(top, *std::max_element(f.begin(), f.end()));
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

TEST_F(TranscriptionTest, HighNotesNeverReachTheSpectrum) {
    // A low triad plus loud tones at pitch indices 62 and 71.
    auto low = harmonicChord({38, 42, 45}, 44100, 6000);
    auto high = harmonicChord({62, 71}, 44100, 16000);
    std::vector<int16_t> mix(low.size());
    for (size_t i = 0; i < mix.size(); ++i) mix[i] = static_cast<int16_t>(low[i] + high[i]);
    MemorySampleStream source(mix, kRate);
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

INSTANTIATE_TEST_SUITE_P(Table, EmptyRangeTest,
                         ::testing::Values(RangeCase{0, 0}, RangeCase{5000, 5000}, RangeCase{5000, 100},
                                           RangeCase{50000, 60000}));  // past the end of the audio: silence

TEST_F(TranscriptionTest, SilenceGivesAnEmptySpectrum) {
    MemorySampleStream source(std::vector<int16_t>(44100, 0), kRate);
    EXPECT_TRUE(transcribeToSpectrum(grid, kPerTick, source, 0, source.length())->frames.empty());
}

TEST_F(TranscriptionTest, ProgressMovesByTheStageWeight) {
    MemorySampleStream source(harmonicChord({38}, 44100, 12000), kRate);
    engine().progressCounter = 120;
    engine().stageWeight = 100;
    transcribeToSpectrum(grid, kPerTick, source, 0, source.length());
    EXPECT_EQ(engine().progressCounter.load(), 220);
}

int checksSeen = 0;
void cancelOnThirdCheck() {
    if (++checksSeen == 3) engine().cancelRequested = 1;
    checkCancel();
}

TEST_F(TranscriptionTest, CancellationStopsTheFrameLoop) {
    MemorySampleStream source(harmonicChord({38}, 2 * 44100, 12000), kRate);  // 8 ticks, 9 frames
    checksSeen = 0;
    engine().cancelCheck = cancelOnThirdCheck;
    EXPECT_THROW(
        {
            try {
                transcribeToSpectrum(grid, kPerTick, source, 0, source.length());
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "The operation was canceled by user.");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(checksSeen, 3);
    EXPECT_EQ(engine().progressCounter.load(), 100 * 3 / 9);
}

TEST(TranscriptionFrames, CountAndClipToTheRange) {
    NoteTrack grid;
    grid.setBeatMap({BeatMapEntry{1000, 4, 2, 0, 0}});
    EXPECT_EQ(transcriptionFrameCount(grid, true, 0), 1);
    EXPECT_EQ(transcriptionFrameCount(grid, true, 1000), 5);
    EXPECT_EQ(transcriptionFrameCount(grid, true, 1001), 6);
    EXPECT_EQ(transcriptionFrameCount(grid, false, 2500), 4);
    GridFrame last = transcriptionFrame(grid, true, 4, 1100);
    EXPECT_EQ(last.start, 1000);
    EXPECT_EQ(last.length, 100);
    GridFrame beyond = transcriptionFrame(grid, true, 5, 1100);
    EXPECT_EQ(beyond.length, 0);
    GridFrame entry = transcriptionFrame(grid, false, 2, 2500);
    EXPECT_EQ(entry.start, 2000);
    EXPECT_EQ(entry.length, 500);
}

TEST(TranscriptionFrames, FractionalTicksRoundUpTheirLength) {
    NoteTrack grid;
    grid.setBeatMap({BeatMapEntry{1001, 4, 2, 0, 0}});  // 250.25 samples per tick
    GridFrame f = transcriptionFrame(grid, true, 1, 5000);
    EXPECT_EQ(f.start, 250);
    EXPECT_EQ(f.length, 251);
}

}  // namespace
