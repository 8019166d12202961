/*
 * Designs a damped, Blackman-weighted filter around angular frequency omega: the window length n
 * follows from q (and from omega when it is nonzero), and each of five terms at omega + 2πk/n, k =
 * -2..2, gets a single-precision pole p, weight c and correction d, with ring and state cleared.
 */
#include "analysis/SlidingDftFilter.h"

#include <cmath>
#include <complex>

namespace kalderin {

void SlidingDftFilter::design(double omega, double q, double damping) {
    const double pi = 3.14159265358979323846;
    double a = omega != 0.0 ? 72.45 / (omega * q) : 4.185 / q;
    // Rounds a and doubles it so n is even and at least 2; omega 0 and q 1 give a = 4.185, n = 8,
    // half_ = 4 and a ring of 10.
    int n = 2 * static_cast<int>(std::floor(a + 0.5));
    if (n <= 2) n = 2;
    half_ = n / 2;
    ringSize_ = n + 2;
    ring_.assign(static_cast<size_t>(ringSize_), 0.0f);
    pos_ = 0;

    const double r = damping;
    std::complex<double> w = std::exp(std::complex<double>((n / 2.0) * r, -(n / 2.0) * omega)) / static_cast<double>(n + 1);
    // Blackman cosine terms (0.42, 0.5, 0.08) over 0.42, halved to each side.
    static const double weights[5] = {0.09523809523809523, -0.5952380952380952, 1.0, -0.5952380952380952,
                                      0.09523809523809523};
    for (int k = -2; k <= 2; ++k) {
        int i = k + 2;
        double theta = omega + 2.0 * pi * k / n;
        std::complex<double> p = std::exp(-r) * std::complex<double>(std::cos(theta), std::sin(theta));
        std::complex<double> c = weights[i] * w;
        // d is -c times p raised to the power n + 1.
        std::complex<double> d = -c * std::exp(-r * (n + 1)) *
                                 std::complex<double>(std::cos((n + 1) * theta), std::sin((n + 1) * theta));
        pr_[i] = static_cast<float>(p.real());
        pi_[i] = static_cast<float>(p.imag());
        cr_[i] = static_cast<float>(c.real());
        ci_[i] = static_cast<float>(c.imag());
        dr_[i] = static_cast<float>(d.real());
        di_[i] = static_cast<float>(d.imag());
        yr_[i] = yi_[i] = 0.0f;
    }
    outRe_ = outIm_ = 0.0f;
}

}  // namespace kalderin
