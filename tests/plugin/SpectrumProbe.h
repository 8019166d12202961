// Spectral measurements for the synthesiser tests: the level of a tone in a stretch of
// samples, and the high-band energy that betrays a click.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

namespace vantor::test {

// Magnitude of the Hann-windowed DFT of x[start, start + length) at `hz`, taking the
// largest value within +-8 cents (the instruments are tuned to whole cycles per loop).
inline double toneLevel(const std::vector<double>& x, int32_t rate, size_t start, size_t length, double hz) {
    double best = 0.0;
    for (int cents = -8; cents <= 8; cents += 2) {
        const double w = 2.0 * std::numbers::pi * hz * std::pow(2.0, cents / 1200.0) / rate;
        std::complex<double> sum = 0.0;
        for (size_t n = 0; n < length; ++n) {
            const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n) / static_cast<double>(length));
            sum += hann * x[start + n] * std::polar(1.0, -w * static_cast<double>(n));
        }
        best = std::max(best, std::abs(sum));
    }
    return best;
}

// Energy above `cutoffHz` in the Hann-windowed stretch x[start, start + length). The
// instruments hold nothing up there, so a click (broadband) stands out against the
// quantisation noise that is all a clean stretch has in that band.
inline double highBandEnergy(const std::vector<double>& x, int32_t rate, size_t start, size_t length, double cutoffHz) {
    double e = 0.0;
    for (size_t k = 1; k <= length / 2; ++k) {
        if (static_cast<double>(k) * rate / static_cast<double>(length) < cutoffHz) continue;
        std::complex<double> sum = 0.0;
        for (size_t n = 0; n < length; ++n) {
            const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n) / static_cast<double>(length));
            sum += hann * x[start + n] *
                   std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k * n) / static_cast<double>(length));
        }
        e += std::norm(sum);
    }
    return e;
}

}  // namespace vantor::test
