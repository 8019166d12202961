// Benchmark of the audio input: a 3-minute 44.1 kHz stereo piece as WAV and as MP3,
// read sequentially through WaveSource at 22050 Hz and at 500 Hz, against a bare
// libmpg123 decode of the same MP3. Prints seconds per minute of audio.
#include <mpg123.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "audio/WaveSource.h"

using namespace kalderin;

namespace {

constexpr int kRate = 44100;
constexpr double kMinutes = 3.0;

void put16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& s, uint32_t v) {
    put16(s, static_cast<uint16_t>(v & 0xFFFF));
    put16(s, static_cast<uint16_t>(v >> 16));
}

// Chords of decaying partials over a bass line, with a little noise: something an
// encoder has to work on, not a pure tone.
void writeMusicWav(const std::string& path) {
    const size_t frames = static_cast<size_t>(kMinutes * 60 * kRate);
    std::string s = "RIFF";
    put32(s, static_cast<uint32_t>(36 + frames * 4));
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1);
    put16(s, 2);
    put32(s, kRate);
    put32(s, kRate * 4);
    put16(s, 4);
    put16(s, 16);
    s += "data";
    put32(s, static_cast<uint32_t>(frames * 4));
    s.reserve(s.size() + frames * 4);
    const double roots[] = {110.0, 146.83, 130.81, 98.0};
    uint32_t noise = 1;
    for (size_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / kRate;
        int bar = static_cast<int>(t / 2.0) % 4;
        double f = roots[bar];
        double env = std::exp(-3.0 * std::fmod(t, 0.5));
        double v = 0;
        for (double ratio : {1.0, 1.25, 1.5, 2.0}) v += std::sin(2 * M_PI * f * ratio * t);
        v = 5000 * env * v + 4000 * std::sin(2 * M_PI * f / 2 * t);
        for (int c = 0; c < 2; ++c) {
            noise = noise * 1664525u + 1013904223u;
            double x = v * (c ? 0.9 : 1.0) + static_cast<double>(static_cast<int>(noise >> 22) - 512);
            put16(s, static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::clamp(x, -32768.0, 32767.0)))));
        }
    }
    std::ofstream(path, std::ios::binary).write(s.data(), static_cast<std::streamsize>(s.size()));
}

double seconds(const std::function<void()>& work) {
    auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Best of a few runs, to keep other processes' noise out of the figure.
double best(int runs, const std::function<void()>& work) {
    double b = 1e30;
    for (int i = 0; i < runs; ++i) b = std::min(b, seconds(work));
    return b;
}

// Opens a WaveSource and reads every sample in order, in blocks of at most half a
// window (4096 samples, or fewer at low rates) as the analysis stages do.
int64_t readThrough(const std::string& path, int rate) {
    WaveSource source(rate);
    if (source.open(makeT<FileRef>(path)) != 0) {
        std::fprintf(stderr, "cannot open %s: %s\n", path.c_str(), source.errorText().c_str());
        std::exit(1);
    }
    std::vector<int32_t> block;
    int64_t checksum = 0;
    const int32_t step = std::min(4096, source.halfWindow());
    for (int32_t at = 0; at < source.length(); at += step) {
        source.read_range_into(block, at, step);
        for (int32_t v : block) checksum += v;
    }
    return checksum;
}

int64_t bareDecode(const std::string& path) {
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    if (mpg123_open(h, path.c_str()) != MPG123_OK) {
        std::fprintf(stderr, "mpg123 cannot open %s\n", path.c_str());
        std::exit(1);
    }
    std::vector<unsigned char> buffer(1 << 16);
    int64_t checksum = 0;
    size_t done = 0;
    for (;;) {
        int r = mpg123_read(h, buffer.data(), buffer.size(), &done);
        checksum += static_cast<int64_t>(done);
        if (r != MPG123_OK && r != MPG123_NEW_FORMAT) break;
    }
    mpg123_close(h);
    mpg123_delete(h);
    return checksum;
}

}  // namespace

int main() {
    std::string dir = (std::filesystem::temp_directory_path() / "kalderin-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;
    const std::string wav = dir + "/piece.wav";
    const std::string mp3 = dir + "/piece.mp3";
    writeMusicWav(wav);
    if (std::system(("lame --quiet -b 192 " + wav + " " + mp3).c_str()) != 0) {
        std::fprintf(stderr, "lame failed\n");
        return 1;
    }
    mpg123_init();

    const int runs = 3;
    volatile int64_t sink = 0;
    double bare = best(runs, [&] { sink = sink + bareDecode(mp3); });
    double mp3Fast = best(runs, [&] { sink = sink + readThrough(mp3, 22050); });
    double mp3Slow = best(runs, [&] { sink = sink + readThrough(mp3, 500); });
    double wavFast = best(runs, [&] { sink = sink + readThrough(wav, 22050); });
    double wavSlow = best(runs, [&] { sink = sink + readThrough(wav, 500); });

    std::printf("audio: %.1f minutes, 44100 Hz stereo; best of %d runs; seconds per minute of audio\n", kMinutes, runs);
    std::printf("  bare libmpg123 decode      %.4f\n", bare / kMinutes);
    std::printf("  MP3 via WaveSource 22050   %.4f  (%.2fx bare decode; target <= 1.3x)\n", mp3Fast / kMinutes, mp3Fast / bare);
    std::printf("  MP3 via WaveSource   500   %.4f  (%.2fx bare decode)\n", mp3Slow / kMinutes, mp3Slow / bare);
    std::printf("  WAV via WaveSource 22050   %.4f  (MP3 / WAV = %.1fx; target >= 10x)\n", wavFast / kMinutes, mp3Fast / wavFast);
    std::printf("  WAV via WaveSource   500   %.4f  (MP3 / WAV = %.1fx)\n", wavSlow / kMinutes, mp3Slow / wavSlow);

    mpg123_exit();
    std::filesystem::remove_all(dir);
    return 0;
}
