// Speed of the spectral front end and the beat tracker on three minutes of generated
// music held in memory, in seconds of computing per minute of audio.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "analysis/BeatTracker.h"
#include "analysis/FrontEnd.h"
#include "analysis/NoteTrack.h"
#include "analysis/PeakFrames.h"
#include "analysis/PitchCurves.h"
#include "api/TPtr.h"
#include "audio/SampleStream.h"

using namespace kalderin;

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// Bass line, sustained triads and a drum-like click on every beat at 112 beats per minute,
// over a four-bar progression.
std::vector<int16_t> synthesiseMusic(double seconds) {
    const size_t n = static_cast<size_t>(seconds * kRate);
    const double beat = 60.0 / 112.0 * kRate;
    // Roots of the bars (Hz) and the triads above them (major or minor).
    const double roots[4] = {110.0, 87.307, 130.813, 97.999};
    const bool minor[4] = {true, false, false, false};
    std::vector<int16_t> out(n);
    uint32_t noise = 2024;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double beatPos = static_cast<double>(i) / beat;
        const size_t bar = static_cast<size_t>(beatPos / 4) % 4;
        const double inBeat = (beatPos - std::floor(beatPos)) * beat / kRate;  // seconds since the beat
        const double root = roots[bar];

        double v = 0.0;
        // Bass: root with a second harmonic, plucked on every beat.
        const double pluck = std::exp(-inBeat * 4.0);
        v += 5000.0 * pluck * (std::sin(2 * kPi * root * t) + 0.4 * std::sin(4 * kPi * root * t));
        // Chord: third and fifth two octaves up, held through the bar.
        const double third = root * 4.0 * (minor[bar] ? 1.189207 : 1.259921);
        const double fifth = root * 4.0 * 1.498307;
        v += 1800.0 * (std::sin(2 * kPi * root * 4.0 * t) + std::sin(2 * kPi * third * t) + std::sin(2 * kPi * fifth * t));
        // Click: a short noise burst on the beat, a weaker one half way.
        const double half = std::fmod(inBeat, beat / kRate / 2);
        noise = noise * 1664525u + 1013904223u;
        const double white = static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
        v += white * (inBeat < 0.02 ? 9000.0 * std::exp(-inBeat * 200.0) : 0.0);
        v += white * (half < 0.01 && inBeat > 0.1 ? 3000.0 * std::exp(-half * 400.0) : 0.0);
        out[i] = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
    }
    return out;
}

// The same music at the front end's 500 Hz: each output sample is the mean of the input
// samples of its 1/500 s (44.1 input samples), standing in for the reader's rate conversion.
std::vector<int16_t> boxAverageTo500(const std::vector<int16_t>& in) {
    const size_t n = in.size() * kFrontEndRate / kRate;
    std::vector<int16_t> out(n);
    for (size_t j = 0; j < n; ++j) {
        const size_t from = j * kRate / kFrontEndRate, to = std::min(in.size(), (j + 1) * kRate / kFrontEndRate);
        int64_t sum = 0;
        for (size_t i = from; i < to; ++i) sum += in[i];
        out[j] = static_cast<int16_t>(to > from ? sum / static_cast<int64_t>(to - from) : 0);
    }
    return out;
}

// Wall-clock and processor time of one stage; the processor time is what the stage costs
// on one core when the machine is shared.
struct StageClock {
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    double cpu = processorSeconds();

    static double processorSeconds() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    }
    double wallSeconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(); }
    double cpuSeconds() const { return processorSeconds() - cpu; }
};

}  // namespace

// Optional argument: seconds of audio (default three minutes), e.g. shorter for a profiler.
int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 180.0;
    std::vector<int16_t> samples = synthesiseMusic(seconds);
    const double minutes = static_cast<double>(samples.size()) / kRate / 60.0;
    MemorySampleStream at500(boxAverageTo500(samples), kFrontEndRate);
    TPtr<SampleStream> source(makeT<MemorySampleStream>(std::move(samples), kRate));
    std::printf("audio: %.1f min at %d Hz (and %d Hz for the front end), in memory\n", minutes, kRate, kFrontEndRate);

    // Front end: the frame loop over the 500 Hz signal and the bass notes.
    StageClock frontClock;
    PeakFrames peaks;
    PitchCurveSet curves;
    NoteTrack bassNotes;
    // The 500 Hz range of source samples [0, length): floor(500 * 0 / rate) .. ceil(500 * length / rate).
    const int32_t last = static_cast<int32_t>((static_cast<int64_t>(source->length()) * kFrontEndRate + kRate - 1) / kRate);
    analyseLowRegisterStream(at500, 0, last, peaks, curves, bassNotes);
    const double frontWall = frontClock.wallSeconds(), frontCpu = frontClock.cpuSeconds();
    std::printf("front end: %zu frames, %zu peaks, %zu bass notes\n", peaks.frameStart.size(), peaks.peaks.size(),
                bassNotes.notes().size());

    // Beat tracker: onset curve, period, beats and the beat map.
    StageClock beatClock;
    BeatTracker tracker(source, 0, source->length(), "bench");
    const bool found = detectBeats(tracker, 2);
    NoteTrack result;
    if (found) writeBeatMap(tracker, result);
    const double beatWall = beatClock.wallSeconds(), beatCpu = beatClock.cpuSeconds();
    std::printf("beat tracker: %s, %zu beats, %zu tempo candidates, %zu beat-map entries\n",
                found ? "period found" : "no period", tracker.beats.size(), tracker.tempoCandidates.size(),
                result.beatMap().size());
    if (found && tracker.beats.size() > 1) {
        std::vector<int32_t> sorted = tracker.beats;
        std::sort(sorted.begin(), sorted.end());
        double mean = static_cast<double>(sorted.back() - sorted.front()) / static_cast<double>(sorted.size() - 1);
        std::printf("beat tracker: mean beat %.1f samples (%.1f per minute; generated at 112)\n", mean,
                    60.0 * kRate / mean);
    }

    std::printf("seconds per minute of audio (processor time; wall clock in brackets):\n");
    std::printf("  front end     %.3f  (%.3f)\n", frontCpu / minutes, frontWall / minutes);
    std::printf("  beat tracker  %.3f  (%.3f)\n", beatCpu / minutes, beatWall / minutes);
    std::printf("  together      %.3f  (%.3f)   target: under 0.5\n", (frontCpu + beatCpu) / minutes,
                (frontWall + beatWall) / minutes);
    return 0;
}
