// Repetition smoothing cost: the direct triple loop against the running-sum form,
// on bar counts of real pieces (a 4-minute song in 4/4 at 120 bpm has 120 bars).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

#include "harmony/RepetitionSmoothing.h"
#include "tests/support/PlainRepetitionMarks.h"

using namespace kalderin;

namespace {

ScoreRows piece(int bars) {
    // A verse-chorus shape: four-bar phrases drawn from a few patterns, with noise.
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> noise(0.0, 0.05);
    ScoreRows rows(static_cast<size_t>(bars));
    for (int i = 0; i < bars; ++i) {
        ChordRow& r = rows[static_cast<size_t>(i)];
        r.fill(0.01);
        int phrase = (i / 4) % 3;
        r[static_cast<size_t>((phrase * 5 + i % 4 * 7) % 24)] = 0.7;
        for (double& v : r) v += noise(rng);
        normaliseRow(r);
    }
    return rows;
}

double seconds(const std::chrono::steady_clock::time_point& since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main() {
    std::printf("%8s %14s %14s %10s\n", "bars", "direct s", "running s", "identical");
    for (int bars : {40, 80, 120, 300, 600}) {
        ScoreRows rows = piece(bars);
        auto t0 = std::chrono::steady_clock::now();
        RepetitionMarks running = repetitionMarks(rows);
        double runningTime = seconds(t0);
        if (bars <= 120) {
            t0 = std::chrono::steady_clock::now();
            RepetitionMarks direct = plainforms::repetitionMarks(rows);
            double directTime = seconds(t0);
            std::printf("%8d %14.4f %14.4f %10s\n", bars, directTime, runningTime, direct == running ? "yes" : "NO");
        } else {
            std::printf("%8d %14s %14.4f %10s\n", bars, "-", runningTime, "-");
        }
    }
    return 0;
}
