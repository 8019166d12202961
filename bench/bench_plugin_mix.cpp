// Cost of the plug-in's audio callback: nanoseconds per stereo 16-bit frame at 44100 Hz
// with a chord sounding, for each instrument, in Winamp's blocks of 576 frames.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "plugin/BuiltinInstruments.h"
#include "plugin/HostLink.h"
#include "plugin/ModifySamples.h"
#include "plugin/SequenceParser.h"

int main() {
    constexpr int kRate = 44100;
    constexpr int kBlock = 576;
    constexpr int kBlocks = 40000;  // about 8.7 minutes of audio per patch
    std::vector<int16_t> input(2 * kBlock);
    for (int i = 0; i < kBlock; ++i) {
        input[2 * i] = static_cast<int16_t>(8000 * std::sin(0.05 * i));
        input[2 * i + 1] = static_cast<int16_t>(-8000 * std::sin(0.03 * i));
    }
    std::vector<int16_t> block(input.size());
    vantor::SilentHostLink host;
    double worst = 0.0;
    for (int patch = 0; patch < vantor::kPatchCount; ++patch) {
        auto state = std::make_unique<vantor::PluginState>();
        vantor::loadBuiltinInstruments(*state);
        state->patch.store(patch);
        // A chord change every 2 seconds keeps the voices moving through attack and loop.
        std::string text;
        const char* chords[] = {"a", "C#", "G", "e", "D#", "f#"};
        for (int i = 0; i < 300; ++i) text += "{" + std::to_string(2 * i) + ", " + chords[i % 6] + "}";
        vantor::setSequence(*state, text.data(), text.size());
        timespec cpuStart{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuStart);
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < kBlocks; ++b) {
            std::memcpy(block.data(), input.data(), input.size() * sizeof(int16_t));
            vantor::modifySamples(*state, host, block.data(), kBlock, 16, 2, kRate);
        }
        const auto elapsed = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        timespec cpuEnd{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
        const double cpu = (cpuEnd.tv_sec - cpuStart.tv_sec) * 1e9 + static_cast<double>(cpuEnd.tv_nsec - cpuStart.tv_nsec);
        const double frames = static_cast<double>(kBlocks) * kBlock;
        // CPU time leaves out the time other processes held the core; wall time is shown beside it.
        const double perFrame = cpu / frames;
        worst = std::max(worst, perFrame);
        std::printf("patch %d: %.2f ns per stereo frame of CPU time (%.2f wall), %d blocks of %d frames, checksum %d\n",
                    patch, perFrame, elapsed / frames, kBlocks, kBlock, block[17]);
    }
    std::printf("worst: %.2f ns per stereo frame (target under 20)\n", worst);
    return 0;
}
