// Speed and memory of the grid-frame transcription on generated music: a chord
// per bar with rich harmonics, a bass line and noise bursts on the beats, run
// the way bar detection (per beat) and chord recognition (per bar) call it.
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/BenchFigures.h"
#include "analysis/NoteTrack.h"
#include "audio/SampleStream.h"
#include "harmony/NoteSpectrum.h"

using namespace kalderin;

namespace {

using bench::cpuSeconds;

constexpr int kRate = 22050;
// Half a second at 22050 Hz; a bar of four beats is 44100 samples, or two seconds.
constexpr int kBeat = 11025;  // 120 beats per minute

std::vector<int16_t> generateMusic(double seconds) {
    const int total = static_cast<int>(seconds * kRate);
    std::vector<int16_t> out(static_cast<size_t>(total));
    // Pitch numbers on the scale of the line below, where 47 is 440 Hz: 38 is 440 * 2^(-9/12),
    // about 261.6 Hz. The four chords cycle every four bars (eight seconds).
    const int chords[4][3] = {{38, 42, 45}, {45, 49, 52}, {40, 43, 47}, {43, 47, 50}};
    std::mt19937 rng(1);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> phase(4, 0.0);
    for (int i = 0; i < total; ++i) {
        const int bar = i / (4 * kBeat);
        const int inBeat = i % kBeat;
        const int* chord = chords[bar % 4];
        double v = 0.0;
        for (int n = 0; n < 3; ++n) {
            const double f = 440.0 * std::pow(2.0, (chord[n] - 47.0) / 12.0);
            // Eight harmonics with amplitude falling as 0.3 / h give each chord note a rich
            // spectrum.
            for (int h = 1; h <= 8; ++h) v += 0.3 / h * std::sin(2.0 * M_PI * f * h * i / kRate);
        }
        // Two octaves below the chord's first note: 38 - 24 = 14 gives about 65.4 Hz.
        const double bass = 440.0 * std::pow(2.0, (chord[0] - 24 - 47.0) / 12.0);
        v += 0.8 * std::sin(2.0 * M_PI * bass * i / kRate);
        // A noise burst at the start of each beat that decays with a time constant of 800 samples
        // (about 36 ms).
        v += 0.6 * noise(rng) * std::exp(-inBeat / 800.0);
        out[static_cast<size_t>(i)] =
            static_cast<int16_t>(std::lround(std::max(-1.0, std::min(1.0, v / 3.0)) * 20000.0));
    }
    return out;
}

double peakResidentMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is a peak, read here as kilobytes, so it never falls. Each printed figure
    // therefore also covers the earlier runs and the generated audio.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double run(const char* what, const NoteTrack& grid, unsigned options, MemorySampleStream& source, double minutes) {
    const auto wall0 = std::chrono::steady_clock::now();
    const double cpu0 = cpuSeconds();
    // Transcribes the whole source on the given beat grid with the given option flags. The
    // returned CPU time is summed by the caller.
    auto spectrum = transcribeToSpectrum(grid, options, source, 0, source.length());
    const double cpu = cpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    std::printf("%-30s %5zu frames  cpu %.3f s (%.4f s per minute of audio)  wall %.3f s  peak RSS %.1f MB\n", what,
                spectrum->frames.size(), cpu, cpu / minutes, wall, peakResidentMb());
    return cpu;
}

}  // namespace

int main(int argc, char** argv) {
    // A non-numeric argument makes atof return 0, which leaves no audio to analyse.
    const double minutes = argc > 1 ? std::atof(argv[1]) : 3.0;
    MemorySampleStream source(generateMusic(minutes * 60.0), kRate);
    std::printf("%.1f minutes of generated audio, peak RSS before the analysis %.1f MB\n", minutes, peakResidentMb());
    NoteTrack beats;
    // A single beat-map entry starting at kBeat, the generated beat length, to match the per-beat
    // grid described in the label.
    beats.setBeatMap({BeatMapEntry{kBeat, 1, 2, 0, 0}});
    double cpu = run("per beat (bar detection)", beats, kPerTick | kNeighbourSubtraction, source, minutes);
    NoteTrack bars;
    bars.setBeatMap({BeatMapEntry{4 * kBeat, 4, 2, 0, 0}});
    cpu += run("per bar (chord recognition)", bars, kGaussianWindow | kNeighbourSubtraction, source, minutes);
    // The whole analysis must run at least 40 times faster than the audio plays.
    std::printf("both transcriptions: %.4f s per minute of audio, %.1f%% of the 1.5 s a minute may take in all\n",
                cpu / minutes, 100.0 * cpu / minutes / 1.5);
    return 0;
}
