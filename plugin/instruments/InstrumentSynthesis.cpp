// Additive synthesis of the instrument recordings.
//
// Every partial has a whole number of cycles in the loop and every amplitude is constant
// (or periodic over the loop) from the loop start on, so the loop seam is invisible.
// Before the loop the tone has its attack and settles from a brighter, louder onset.
#include "plugin/instruments/InstrumentSynthesis.h"

#include <algorithm>
#include <cmath>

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
    double attackSeconds;        // rise time
    bool smoothAttack;           // raised-cosine rise (pads) instead of an exponential one
    double noiseLevel;           // onset noise (hammer, breath), relative to the partials
    double noiseSeconds;         // its decay time
    double noiseSmoothing;       // one-pole low-pass coefficient of the noise, 0..1
    int loopSwellCycles;         // slow swell over the loop: cycles per loop (0: none)
    double loopSwellDepth;
    double releaseSeconds;       // fade at the end of a recording that runs past its loop
};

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

Voicing softPiano(const PatchConstants& c) {
    Voicing v{};
    Lcg random(105);
    const double inharmonicity = 0.0003;
    for (int k = 1; k <= 14; ++k) {
        const double hz = c.pitch * k * std::sqrt(1.0 + inharmonicity * k * k);
        const double amplitude = 1.0 / std::pow(k, 1.6);
        const double sustain = 0.3 * std::pow(k, -0.6);
        const double settle = 2.0 + 0.8 * k;
        // A second, weaker string one cycle per loop apart: the slow shimmer of a piano unison.
        const int64_t cycles = cyclesFor(hz, c);
        v.partials.push_back({cycles, amplitude, sustain, settle, kTwoPi * random.next()});
        v.partials.push_back({cycles + (k % 2 ? 1 : -1), 0.15 * amplitude, sustain, settle, kTwoPi * random.next()});
    }
    v.attackSeconds = 0.0015;
    v.noiseLevel = 0.08;
    v.noiseSeconds = 0.006;
    v.noiseSmoothing = 0.3;
    return v;
}

Voicing brightTone(const PatchConstants& c) {
    Voicing v{};
    Lcg random(108);
    // The loop holds only a few periods: harmonics of its lowest whole-cycle tone near the pitch.
    const int64_t fundamental = cyclesFor(c.pitch, c);
    for (int k = 1; k <= 18; ++k) {
        const double formant = (k >= 3 && k <= 6) ? 1.3 : 1.0;
        const double amplitude = formant / std::pow(k, 0.75);
        const double sustain = 0.6 * std::pow(k, -0.25);
        v.partials.push_back({fundamental * k, amplitude, sustain, 1.5 + 0.3 * k, kTwoPi * random.next()});
    }
    v.attackSeconds = 0.005;
    v.noiseLevel = 0.05;
    v.noiseSeconds = 0.015;
    v.noiseSmoothing = 0.5;
    v.releaseSeconds = 0.2;
    return v;
}

Voicing warmPad(const PatchConstants& c) {
    Voicing v{};
    Lcg random(107);
    for (int k = 1; k <= 10; ++k) {
        const int64_t cycles = cyclesFor(c.pitch * k, c);
        const double amplitude = 1.0 / std::pow(k, 1.8);
        v.partials.push_back({cycles, amplitude, 0.85, 1.0, kTwoPi * random.next()});
        // Weaker detuned copies of the overtones make the chorus of a string pad; the
        // fundamental stays single so that the level holds steady.
        if (k > 1) {
            v.partials.push_back({cycles + 1, 0.3 * amplitude, 0.85, 1.0, kTwoPi * random.next()});
            v.partials.push_back({cycles - 2, 0.3 * amplitude, 0.85, 1.0, kTwoPi * random.next()});
        }
    }
    v.attackSeconds = 0.22;
    v.smoothAttack = true;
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
    Lcg noise(static_cast<uint32_t>(c.resourceId) * 7919u);
    double smoothed = 0.0;
    const double attack = v.attackSeconds * c.rate;
    const double noiseDecay = v.noiseSeconds * c.rate;
    const double noiseEnd = std::min(loopStart, 20.0 * noiseDecay);
    const double releaseStart = v.releaseSeconds > 0.0 ? count - v.releaseSeconds * c.rate : count;
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i);
        double level;
        if (v.smoothAttack)
            level = t < attack ? 0.5 * (1.0 - std::cos(M_PI * t / attack)) : 1.0;
        else
            level = 1.0 - std::exp(-t / attack);
        if (v.loopSwellCycles > 0 && t >= loopStart)
            level *= 1.0 + v.loopSwellDepth * 0.5 *
                               (1.0 - std::cos(kTwoPi * v.loopSwellCycles * (t - loopStart) / loopLength));
        if (t > releaseStart && releaseStart > c.loopEnd + 1)
            level *= 0.5 * (1.0 + std::cos(M_PI * (t - releaseStart) / (count - releaseStart)));
        double value = out[i] * level;
        if (t < noiseEnd) {
            smoothed += v.noiseSmoothing * (noise.next() - smoothed);
            const double taper = 0.5 * (1.0 + std::cos(M_PI * t / noiseEnd));
            value += v.noiseLevel * smoothed * std::exp(-t / noiseDecay) * taper;
        }
        out[i] = value;
    }
    return out;
}

}  // namespace

int32_t peakLimitFor(int patch) {
    const double gain = kPatches[static_cast<size_t>(patch)].gain;
    // Three voices, each at most peak * gain * 100 * 0.002, on top of 32767 / 4.
    const double limit = (32767.0 - 8191.0) / (3.0 * gain * 0.2);
    return static_cast<int32_t>(std::min(32767.0, std::floor(limit)));
}

std::vector<int16_t> synthesiseInstrument(int patch) {
    const PatchConstants& c = kPatches[static_cast<size_t>(patch)];
    const std::vector<double> signal = render(c, voicingFor(patch, c));
    double peak = 0.0;
    for (double v : signal) peak = std::max(peak, std::fabs(v));
    // A little headroom below the limit for rounding.
    const double scale = peak > 0.0 ? 0.97 * peakLimitFor(patch) / peak : 0.0;
    std::vector<int16_t> out(signal.size());
    for (size_t i = 0; i < signal.size(); ++i)
        out[i] = static_cast<int16_t>(std::lround(signal[i] * scale));
    return out;
}

}  // namespace vantor::instruments
