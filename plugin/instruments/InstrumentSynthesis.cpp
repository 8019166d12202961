// Additive synthesis of the instrument recordings.
//
// Every partial has a whole number of cycles in the loop and every amplitude is constant
// (or periodic over the loop) from the loop start on, so the loop seam is invisible.
// Before the loop the tone has its attack and settles from a brighter, louder onset.
//
// The voices play a recording up to 2^(18/12) times faster than recorded (the fifth of
// G sharp on a patch recorded at A): at 22050 Hz output everything above 11025 Hz divided
// by that factor would fold back. So every component stays below that band edge: partials
// roll off smoothly towards it, the onset noise is a sum of tones below it, and every
// envelope is smooth. The patches are scaled to the same sustained level at the same volume.
#include "plugin/instruments/InstrumentSynthesis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "plugin/PatchTable.h"

namespace vantor::instruments {

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

struct Partial {
    int64_t cycles;     // whole cycles per loop: sets the frequency
    double amplitude;   // at the onset
    double sustain;     // fraction of the onset level held through the loop
    double settle;      // how quickly the onset level falls away (larger: faster)
    double phase;       // radians
};

struct Voicing {
    std::vector<Partial> partials;
    double attackSeconds;        // raised-cosine rise time
    double noiseLevel;           // onset noise (hammer, breath), relative to the partials
    double noiseSeconds;         // its decay time
    int loopSwellCycles;         // slow swell over the loop: cycles per loop (0: none)
    double loopSwellDepth;
    double releaseSeconds;       // fade at the end of a recording that runs past its loop
};

// The highest tone a voice plays: the fifth of G sharp, 18 semitones above A 440.
const double kHighestToneHz = 440.0 * std::pow(2.0, 18.0 / 12.0);
constexpr double kLowestOutputRate = 22050.0;

// Below this frequency of the recording everything stays below the output's band edge at
// the lowest output rate, whatever tone plays it (with a little room to spare).
double bandEdgeHz(const PatchConstants& c) { return 0.95 * (kLowestOutputRate / 2.0) * c.pitch / kHighestToneHz; }

// Smooth roll-off of a partial's level towards the band edge: 1 up to 60% of it, falling
// as a raised cosine to 0 at the edge.
double rollOff(double hz, double edge) {
    const double x = (hz / edge - 0.6) / 0.4;
    if (x <= 0.0) return 1.0;
    if (x >= 1.0) return 0.0;
    const double c = std::cos(0.5 * std::numbers::pi * x);
    return c * c;
}

// A fixed pseudo-random sequence for phases and noise.
class Lcg {
public:
    explicit Lcg(uint32_t seed) : state_(seed) {}
    double next() {  // -1..1
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<double>(state_ >> 8) / static_cast<double>(1u << 23) - 1.0;
    }

private:
    uint32_t state_;
};

// Cycles per loop of the partial nearest `hz`.
int64_t cyclesFor(double hz, const PatchConstants& c) {
    const double loopSeconds = static_cast<double>(c.loopEnd - c.loopStart) / c.rate;
    return std::max<int64_t>(1, std::llround(hz * loopSeconds));
}

// Frequency of a partial of `cycles` whole cycles per loop.
double hzOf(int64_t cycles, const PatchConstants& c) {
    return static_cast<double>(cycles) * c.rate / static_cast<double>(c.loopEnd - c.loopStart);
}

// Adds the partial when it lies below the band edge, scaled by the roll-off towards it.
void addPartial(Voicing& v, const PatchConstants& c, Partial p) {
    const double level = rollOff(hzOf(p.cycles, c), bandEdgeHz(c));
    if (level <= 0.0) return;
    p.amplitude *= level;
    v.partials.push_back(p);
}

Voicing softPiano(const PatchConstants& c) {
    Voicing v{};
    Lcg random(105);
    // The fundamental on the whole cycle count nearest the pitch; the overtones stretched
    // above its harmonics as a piano string's are.
    const int64_t fundamental = cyclesFor(c.pitch, c);
    const double inharmonicity = 0.0003;
    for (int k = 1; k <= 16; ++k) {
        const double stretch = std::sqrt((1.0 + inharmonicity * k * k) / (1.0 + inharmonicity));
        const int64_t cycles = std::llround(static_cast<double>(fundamental * k) * stretch);
        const double amplitude = 1.0 / std::pow(k, 1.3);
        const double sustain = 0.5 * std::pow(k, -0.5);
        const double settle = 2.0 + 0.8 * k;
        // A second, weaker string one cycle per loop apart: the slow shimmer of a piano unison.
        addPartial(v, c, {cycles, amplitude, sustain, settle, kTwoPi * random.next()});
        addPartial(v, c, {cycles + (k % 2 ? 1 : -1), 0.15 * amplitude, sustain, settle, kTwoPi * random.next()});
    }
    v.attackSeconds = 0.003;
    v.noiseLevel = 0.08;
    v.noiseSeconds = 0.008;
    return v;
}

Voicing brightTone(const PatchConstants& c) {
    Voicing v{};
    Lcg random(108);
    // The loop holds only a few periods: harmonics of its whole-cycle tone nearest the pitch.
    const int64_t fundamental = cyclesFor(c.pitch, c);
    for (int k = 1; k <= 16; ++k) {
        const double formant = (k >= 3 && k <= 6) ? 1.3 : 1.0;
        const double amplitude = formant / std::pow(k, 0.75);
        const double sustain = 0.6 * std::pow(k, -0.25);
        addPartial(v, c, {fundamental * k, amplitude, sustain, 1.5 + 0.3 * k, kTwoPi * random.next()});
    }
    v.attackSeconds = 0.005;
    v.noiseLevel = 0.05;
    v.noiseSeconds = 0.015;
    v.releaseSeconds = 0.2;
    return v;
}

Voicing warmPad(const PatchConstants& c) {
    Voicing v{};
    Lcg random(107);
    const int64_t fundamental = cyclesFor(c.pitch, c);
    for (int k = 1; k <= 12; ++k) {
        const int64_t cycles = fundamental * k;
        const double amplitude = 1.0 / std::pow(k, 1.8);
        addPartial(v, c, {cycles, amplitude, 0.85, 1.0, kTwoPi * random.next()});
        // Weaker detuned copies of the overtones make the chorus of a string pad; the
        // fundamental stays single so that the level holds steady.
        if (k > 1) {
            addPartial(v, c, {cycles + 1, 0.3 * amplitude, 0.85, 1.0, kTwoPi * random.next()});
            addPartial(v, c, {cycles - 2, 0.3 * amplitude, 0.85, 1.0, kTwoPi * random.next()});
        }
    }
    v.attackSeconds = 0.22;
    v.loopSwellCycles = 1;
    v.loopSwellDepth = 0.12;
    return v;
}

Voicing voicingFor(int patch, const PatchConstants& c) {
    switch (patch) {
        case 0: return softPiano(c);
        case 1: return brightTone(c);
        default: return warmPad(c);
    }
}

// Level relative to the onset: falls from 1 to `sustain` by the loop start, arriving there
// with zero slope so that the held loop joins smoothly; constant afterwards.
double settleCurve(double t, double loopStart, double sustain, double settle) {
    if (t >= loopStart) return sustain;
    const double u = t / loopStart;
    return sustain + (1.0 - sustain) * (1.0 - u) * (1.0 - u) * std::exp(-settle * u);
}

std::vector<double> render(const PatchConstants& c, const Voicing& v) {
    const size_t count = static_cast<size_t>(c.sampleCount);
    const double loopStart = c.loopStart;
    const double loopLength = c.loopEnd - c.loopStart;
    std::vector<double> out(count, 0.0);
    for (const Partial& p : v.partials) {
        for (size_t i = 0; i < count; ++i) {
            // Whole cycles per loop: reduce the cycle count modulo the loop for accuracy.
            const int64_t cycleIndex = static_cast<int64_t>(i) * p.cycles % static_cast<int64_t>(loopLength);
            const double angle = kTwoPi * static_cast<double>(cycleIndex) / loopLength + p.phase;
            out[i] += p.amplitude * settleCurve(static_cast<double>(i), loopStart, p.sustain, p.settle) * std::sin(angle);
        }
    }
    // Onset noise as a sum of tones at random frequencies below the band edge: noisy to the
    // ear, but with nothing above the edge.
    Lcg noise(static_cast<uint32_t>(c.resourceId) * 7919u);
    const double attack = v.attackSeconds * c.rate;
    const double noiseDecay = v.noiseSeconds * c.rate;
    const double noiseEnd = std::min(loopStart, 20.0 * noiseDecay);
    const size_t noiseSamples = static_cast<size_t>(noiseEnd);
    std::vector<double> onsetNoise(noiseSamples, 0.0);
    if (v.noiseLevel > 0.0) {
        constexpr int kNoiseTones = 64;
        const double highest = 0.8 * bandEdgeHz(c);
        for (int t = 0; t < kNoiseTones; ++t) {
            const double hz = 100.0 + (highest - 100.0) * 0.5 * (1.0 + noise.next());
            const double phase = kTwoPi * noise.next();
            const double w = kTwoPi * hz / c.rate;
            for (size_t i = 0; i < noiseSamples; ++i) onsetNoise[i] += std::sin(w * static_cast<double>(i) + phase);
        }
        for (double& n : onsetNoise) n *= 3.0 / kNoiseTones;
    }
    const double releaseStart = v.releaseSeconds > 0.0 ? count - v.releaseSeconds * c.rate : count;
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i);
        double level = t < attack ? 0.5 * (1.0 - std::cos(std::numbers::pi * t / attack)) : 1.0;
        if (v.loopSwellCycles > 0 && t >= loopStart)
            level *= 1.0 + v.loopSwellDepth * 0.5 *
                               (1.0 - std::cos(kTwoPi * v.loopSwellCycles * (t - loopStart) / loopLength));
        if (t > releaseStart && releaseStart > c.loopEnd + 1)
            level *= 0.5 * (1.0 + std::cos(std::numbers::pi * (t - releaseStart) / (count - releaseStart)));
        double value = out[i] * level;
        if (i < noiseSamples) {
            // Rises with the attack, decays, and tapers to zero before it ends.
            const double taper = 0.5 * (1.0 + std::cos(std::numbers::pi * t / noiseEnd));
            const double rise = t < attack ? 0.5 * (1.0 - std::cos(std::numbers::pi * t / attack)) : 1.0;
            value += v.noiseLevel * onsetNoise[i] * rise * std::exp(-t / noiseDecay) * taper;
        }
        out[i] = value;
    }
    return out;
}

std::vector<double> renderPatch(int patch) {
    const PatchConstants& c = kPatches[static_cast<size_t>(patch)];
    return render(c, voicingFor(patch, c));
}

double peakOf(const std::vector<double>& signal) {
    double peak = 0.0;
    for (double v : signal) peak = std::max(peak, std::fabs(v));
    return peak;
}

double loopRmsOf(const std::vector<double>& signal, const PatchConstants& c) {
    double energy = 0.0;
    for (int32_t i = c.loopStart; i < c.loopEnd; ++i) energy += signal[static_cast<size_t>(i)] * signal[static_cast<size_t>(i)];
    return std::sqrt(energy / (c.loopEnd - c.loopStart));
}

}  // namespace

int32_t peakLimitFor(int patch) {
    const double gain = kPatches[static_cast<size_t>(patch)].gain;
    // Three voices, each at most peak * gain * 100 * 0.002, on top of 32767 / 4.
    const double limit = (32767.0 - 8191.0) / (3.0 * gain * 0.2);
    return static_cast<int32_t>(std::min(32767.0, std::floor(limit)));
}

std::vector<int16_t> synthesiseInstrument(int patch) {
    // The sustained level that all three patches share: the loudest that every patch can
    // reach within its peak limit (a little headroom below the limit for rounding).
    std::vector<double> signal;
    double shared = 0.0;
    for (int p = 0; p < kPatchCount; ++p) {
        const PatchConstants& c = kPatches[static_cast<size_t>(p)];
        std::vector<double> rendered = renderPatch(p);
        const double loudest = 0.97 * peakLimitFor(p) / peakOf(rendered) * loopRmsOf(rendered, c) * c.gain;
        shared = p == 0 ? loudest : std::min(shared, loudest);
        if (p == patch) signal = std::move(rendered);
    }
    const PatchConstants& c = kPatches[static_cast<size_t>(patch)];
    const double rms = loopRmsOf(signal, c);
    const double scale = rms > 0.0 ? shared / (rms * c.gain) : 0.0;
    std::vector<int16_t> out(signal.size());
    for (size_t i = 0; i < signal.size(); ++i)
        out[i] = static_cast<int16_t>(std::lround(signal[i] * scale));
    return out;
}

}  // namespace vantor::instruments
