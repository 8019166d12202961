// Hand-built spectra and profiles for the harmony tests.
#pragma once

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "harmony/NoteSpectrum.h"
#include "harmony/PitchClassProfile.h"

namespace harmonytest {

// Profile bin of a pitch class counted from C (bin 0 is A#).
constexpr int binOf(int pitchClassFromC) { return (pitchClassFromC + 2) % 12; }

// Chord codes of the triads the tests use.
constexpr int kCmajor = 14, kFmajor = 19, kGmajor = 21, kAminor = 11, kDminor = 4, kEminor = 6;

// One profile frame with the given bins equally loud, at `level`.
inline kalderin::PitchClassProfile::Frame frameOfBins(std::initializer_list<int> bins, double level = 1.0) {
    kalderin::PitchClassProfile::Frame f;
    for (int b : bins) f.profile[static_cast<size_t>(b)] = 1.0;
    double norm = 0.0;
    for (double v : f.profile) norm += v * v;
    norm = std::sqrt(norm);
    if (norm > 0)
        for (double& v : f.profile) v /= norm;
    f.level = level;
    return f;
}

// The triad of a chord code (root bin r = code % 12; minor below 12).
inline kalderin::PitchClassProfile::Frame triadFrame(int code, double level = 1.0) {
    int r = code % 12;
    int third = code < 12 ? 3 : 4;
    return frameOfBins({r, (r + third) % 12, (r + 7) % 12}, level);
}

inline kalderin::TPtr<kalderin::PitchClassProfile> profileOf(std::vector<kalderin::PitchClassProfile::Frame> frames) {
    auto p = kalderin::makeT<kalderin::PitchClassProfile>();
    p->frames = std::move(frames);
    return p;
}

inline kalderin::TPtr<kalderin::PitchClassProfile> triadProfile(const std::vector<int>& codes) {
    std::vector<kalderin::PitchClassProfile::Frame> frames;
    for (int c : codes) frames.push_back(triadFrame(c));
    return profileOf(std::move(frames));
}

// A spectrum with `frames` frames; each listed (frame, pitch index, energy) is set.
struct SpectrumValue {
    int frame, pitch;
    double energy;
};
inline kalderin::NoteSpectrum spectrumOf(int frames, std::initializer_list<SpectrumValue> values) {
    kalderin::NoteSpectrum s;
    s.frames.assign(static_cast<size_t>(frames), {});
    for (const SpectrumValue& v : values) s.frames[static_cast<size_t>(v.frame)][static_cast<size_t>(v.pitch)] = v.energy;
    return s;
}

}  // namespace harmonytest
