/*
 * Synthesises a test piece from a chord list, and writes interleaved 16-bit samples as a WAVE
 * file. Each bar adds struck triads, a noise click on every beat and bass tones into one mono
 * buffer of doubles, through helpers that stop at its end. Once every bar is in, the mix is
 * normalised to its peak and copied to each channel. Bar start times are kept alongside.
 */
#include "tools/DemoPiece.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tool {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Pitch class counted from C and whether the chord is minor.
bool parseChord(const std::string& name, int& pitchClass, bool& minor) {
    static const int letters[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
    if (name.empty()) return false;
    char c = name[0];
    // Lower-case letters give a minor chord and upper-case letters a major one; a following '#'
    // raises it a semitone with wrap, so "F#" gives 6 major and "a" gives 9 minor.
    minor = c >= 'a' && c <= 'g';
    char lower = minor ? c : static_cast<char>(c - 'A' + 'a');
    if (lower < 'a' || lower > 'g') return false;
    pitchClass = letters[lower - 'a'];
    if (name.size() > 1 && name[1] == '#') pitchClass = (pitchClass + 1) % 12;
    return true;
}

double midiToHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

// Adds a decaying harmonic tone to a mono buffer.
void addTone(std::vector<double>& out, int rate, double startSec, double lengthSec, double hz, double amp,
             int harmonics, double decayPerSec) {
    size_t begin = static_cast<size_t>(std::llround(std::max(0.0, startSec * rate)));
    size_t count = static_cast<size_t>(lengthSec * rate);
    for (size_t i = 0; i < count && begin + i < out.size(); ++i) {
        double t = static_cast<double>(i) / rate;
        // Linear fades over the first 5 ms and the last 20 ms shape the tone's edges, on top of
        // its exponential decay.
        double attack = std::min(1.0, t / 0.005);
        double release = std::min(1.0, (lengthSec - t) / 0.02);
        double env = amp * attack * std::max(0.0, release) * std::exp(-decayPerSec * t);
        double v = 0.0;
        for (int k = 1; k <= harmonics; ++k) {
            // Harmonics above 0.45 of the rate are left out so none reaches the Nyquist limit;
            // with 1/k weights the sum leans toward a sawtooth.
            if (hz * k > rate * 0.45) break;
            v += std::sin(2.0 * kPi * hz * k * t) / k;
        }
        out[begin + i] += env * v;
    }
}

// A short, bright noise burst: the pulse that marks each beat.
void addClick(std::vector<double>& out, int rate, double startSec, double amp, uint32_t seed) {
    size_t begin = static_cast<size_t>(std::llround(startSec * rate));
    size_t count = static_cast<size_t>(0.03 * rate);
    double previous = 0.0;
    for (size_t i = 0; i < count && begin + i < out.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits of the seed, scaled by 2^-23 and shifted down by 1, give noise in [-1,
        // 1).
        double noise = (static_cast<double>(seed >> 8) / 8388608.0) - 1.0;
        // Subtracting the previous value removes low frequencies; the burst then decays with a 6
        // ms time constant over its 30 ms.
        double highPassed = noise - previous;
        previous = noise;
        double t = static_cast<double>(i) / rate;
        out[begin + i] += amp * highPassed * std::exp(-t / 0.006);
    }
}

}  // namespace

Piece synthesisePiece(const PieceSpec& spec) {
    Piece piece;
    piece.rate = spec.rate;
    piece.channels = spec.channels;
    double beat = 60.0 / spec.bpm;
    double bar = beat * spec.beatsPerBar;
    // With the defaults, a beat lasts 0.5 s and a bar 2 s, so 16 bars make 0.5 + 32 + 1 = 33.5 s,
    // or 1,477,350 samples at 44100 Hz.
    double total = spec.leadInSeconds + bar * static_cast<double>(spec.chords.size()) + spec.tailSeconds;
    std::vector<double> mono(static_cast<size_t>(total * spec.rate), 0.0);

    for (size_t b = 0; b < spec.chords.size(); ++b) {
        double barStart = spec.leadInSeconds + bar * static_cast<double>(b);
        piece.barStarts.push_back(barStart);
        int pc = 0;
        bool minor = false;
        // A chord that does not parse leaves its bar silent but still records its start, so
        // barStarts keeps one entry per chord.
        if (!parseChord(spec.chords[b], pc, minor)) continue;
        int third = minor ? 3 : 4;
        for (int k = 0; k < spec.beatsPerBar; ++k) {
            double t = barStart + beat * k;
            bool accented = k == 0;
            double accent = accented ? 1.0 : 0.7;
            // Root, third and fifth counted up from MIDI note 60, each lasting one beat; later
            // beats play at 0.7 of the first beat's level.
            for (int interval : {0, third, 7}) addTone(mono, spec.rate, t, beat, midiToHz(60 + pc + interval), 0.18 * accent, 6, 2.5);
            uint32_t clickSeed = 12345;  // every click the same burst
            addClick(mono, spec.rate, t, accented ? 0.5 : 0.3, clickSeed);
        }
        // Bass on the first and the middle beat of the bar.
        int bassStep = std::max(1, spec.beatsPerBar / 2);
        // With 4 beats the step is 2, so bass sounds on beats 0 and 2, each lasting two beats;
        // with 3 beats the step is 1, so it sounds on every beat.
        for (int k = 0; k < spec.beatsPerBar; k += bassStep)
            addTone(mono, spec.rate, barStart + beat * k, beat * bassStep, midiToHz(36 + pc), 0.45, 4, 1.2);
    }

    double peak = 0.0;
    for (double v : mono) peak = std::max(peak, std::fabs(v));
    // Scales the peak to 70% of 16-bit full scale; an all-silent mix gets a zero scale instead of
    // a division by zero.
    double scale = peak > 0 ? 0.7 * 32767.0 / peak : 0.0;
    piece.samples.resize(mono.size() * static_cast<size_t>(spec.channels));
    for (size_t i = 0; i < mono.size(); ++i)
        for (int c = 0; c < spec.channels; ++c)
            piece.samples[i * static_cast<size_t>(spec.channels) + static_cast<size_t>(c)] =
                static_cast<int16_t>(std::lround(mono[i] * scale));
    return piece;
}

bool writeWavFile(const std::string& path, const std::vector<int16_t>& interleaved, int rate, int channels) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    auto put32 = [&](uint32_t v) {
        unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
        std::fwrite(b, 1, 4, f);
    };
    auto put16 = [&](uint16_t v) {
        unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
        std::fwrite(b, 1, 2, f);
    };
    // The sizes follow the 44-byte canonical header; for example, stereo at 44100 Hz gives 176,400
    // bytes per second and 4-byte blocks.
    uint32_t dataBytes = static_cast<uint32_t>(interleaved.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    put32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(16);
    put16(1);
    put16(static_cast<uint16_t>(channels));
    put32(static_cast<uint32_t>(rate));
    put32(static_cast<uint32_t>(rate * channels * 2));
    put16(static_cast<uint16_t>(channels * 2));
    put16(16);
    std::fwrite("data", 1, 4, f);
    put32(dataBytes);
    for (int16_t v : interleaved) put16(static_cast<uint16_t>(v));
    // Checking the stream's error flag once covers every unchecked write above.
    bool ok = !std::ferror(f);
    return (std::fclose(f) == 0) && ok;
}

}  // namespace tool
