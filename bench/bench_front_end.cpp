// Speed of the spectral front end (frame loop and bass-note post-processing) on
// three minutes of synthetic bass line held in memory at the front end's 500 Hz.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "analysis/BassNotes.h"
#include "analysis/FrontEnd.h"
#include "api/ProgressState.h"

using namespace kalderin;

namespace {

// A walking bass line: a new note every half second, with two harmonics and noise.
std::vector<int16_t> bassLine(double seconds) {
    const double pi = 3.14159265358979323846;
    // Pitch numbers on the scale of the next-but-one line, where 47 is 440 Hz: 11 gives 440 *
    // 2^(-36/12) = 55 Hz, so the whole line stays in the bass register.
    const int notes[8] = {11, 14, 18, 16, 9, 11, 21, 13};
    const size_t n = static_cast<size_t>(seconds * kFrontEndRate);
    std::vector<int16_t> out(n);
    uint32_t seed = 1;
    double phase = 0.0;
    for (size_t t = 0; t < n; ++t) {
        // The note changes every kFrontEndRate / 2 samples (half a second), and the eight notes
        // repeat every four seconds.
        const int pitch = notes[(t / (kFrontEndRate / 2)) % 8];
        const double hz = 440.0 * std::pow(2.0, (pitch - 47) / 12.0);
        // The phase is accumulated rather than computed from t, so a change of note does not make
        // the waveform jump.
        phase += 2.0 * pi * hz / kFrontEndRate;
        // Linear congruential generator with a fixed seed, so every run and every build gets the
        // same input. The top 24 bits over 2^24 lie in [0, 1), which gives noise in ±400.
        seed = seed * 1664525u + 1013904223u;
        const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 800.0;
        // The peak is at most 6000 + 2000 + 800 + 400 = 9200, well inside int16_t.
        out[t] = static_cast<int16_t>(
            std::lround(6000.0 * std::sin(phase) + 2000.0 * std::sin(2.0 * phase) + 800.0 * std::sin(3.0 * phase) + noise));
    }
    return out;
}

}  // namespace

int main() {
    const double seconds = 180.0;
    MemorySampleStream at500(bassLine(seconds), kFrontEndRate);
    progress().stageWeight = 50;

    // Best of three runs. loopSeconds is taken from that same run, so best - loopSeconds is that
    // run's post-processing time.
    double best = 1e9;
    size_t noteCount = 0, peakCount = 0;
    double loopSeconds = 0.0;
    for (int run = 0; run < 3; ++run) {
        progress().progressCounter = 0;
        // Fresh outputs on each run keep results from accumulating across runs.
        PeakFrames peaks;
        PitchCurveSet curves;
        NoteTrack track;
        auto t0 = std::chrono::steady_clock::now();
        runFrameLoop(at500, 0, at500.length(), peaks);
        auto t1 = std::chrono::steady_clock::now();
        buildBassNotes(peaks, curves, track);
        auto t2 = std::chrono::steady_clock::now();
        double total = std::chrono::duration<double>(t2 - t0).count();
        if (total < best) {
            best = total;
            loopSeconds = std::chrono::duration<double>(t1 - t0).count();
        }
        // The counts come from the last run, and all runs get the same input.
        noteCount = track.notes().size();
        peakCount = peaks.peaks.size();
    }
    std::printf("front end on %.0f s of audio: %.3f s (frame loop %.3f s, post-processing %.3f s)\n", seconds, best,
                loopSeconds, best - loopSeconds);
    // For example, a best of 0.6 s over 180 s (3 minutes) prints 0.2000.
    std::printf("seconds per minute of audio: %.4f\n", best / (seconds / 60.0));
    std::printf("peaks %zu, bass notes %zu\n", peakCount, noteCount);
    return 0;
}
