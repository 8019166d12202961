// Generated signals for the beat tracking tests: click tracks at 22050 Hz.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "api/TPtr.h"
#include "audio/SampleStream.h"

namespace beattest {

// A click every `period` samples from `first` on: a short, decaying noise burst.
inline std::vector<int16_t> clickTrack(double seconds, double period, double first, double amplitude = 16000.0) {
    std::vector<int16_t> s(static_cast<size_t>(seconds * 22050), 0);
    uint32_t noise = 12345;
    for (double t = first; t < static_cast<double>(s.size()); t += period) {
        size_t at = static_cast<size_t>(std::lround(t));
        for (size_t i = 0; i < 400 && at + i < s.size(); ++i) {
            noise = noise * 1664525u + 1013904223u;
            double white = static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
            s[at + i] = static_cast<int16_t>(amplitude * white * std::exp(-static_cast<double>(i) / 80.0));
        }
    }
    return s;
}

inline kalderin::TPtr<kalderin::SampleStream> memoryStream(std::vector<int16_t> samples) {
    return kalderin::TPtr<kalderin::SampleStream>(
        kalderin::makeT<kalderin::MemorySampleStream>(std::move(samples), 22050));
}

}  // namespace beattest
