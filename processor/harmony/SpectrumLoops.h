// The per-bin loops of the grid-frame spectra, two values at a time where the
// processor has double pairs (SSE2, also on 32-bit x86). Each value gets exactly the
// operations, in the same order, of the plain loop written beside it.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kalderin::spectrumloops {

// out[k] = s[k] as double, times w[k] when a window is given.
inline void samplesTimesWindow(const int32_t* s, const double* w, int32_t n, double* out) {
    int32_t k = 0;
#if defined(__SSE2__)
    for (; k + 2 <= n; k += 2) {
        const __m128d x = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + k)));
        _mm_storeu_pd(out + k, w ? _mm_mul_pd(x, _mm_loadu_pd(w + k)) : x);
    }
#endif
    for (; k < n; ++k) out[k] = w ? static_cast<double>(s[k]) * w[k] : static_cast<double>(s[k]);
}

// out[k] = sqrt(re_k^2 + im_k^2) / divisor for bins k = from..to-1.
inline void magnitudesOver(const std::complex<double>* bins, int from, int to, double divisor, double* out) {
    int k = from;
#if defined(__SSE2__)
    const double* d = reinterpret_cast<const double*>(bins);
    const __m128d div = _mm_set1_pd(divisor);
    for (; k + 2 <= to; k += 2) {
        const __m128d a = _mm_loadu_pd(d + 2 * k);      // re_k, im_k
        const __m128d b = _mm_loadu_pd(d + 2 * k + 2);  // re_k+1, im_k+1
        const __m128d re = _mm_unpacklo_pd(a, b), im = _mm_unpackhi_pd(a, b);
        const __m128d power = _mm_add_pd(_mm_mul_pd(re, re), _mm_mul_pd(im, im));
        _mm_storeu_pd(out + k, _mm_div_pd(_mm_sqrt_pd(power), div));
    }
#endif
    for (; k < to; ++k) {
        const double re = bins[k].real(), im = bins[k].imag();
        out[k] = std::sqrt(re * re + im * im) / divisor;
    }
}

// m[k] = max(0, m[k] - 2.5 b[k]), where max(0, x) is 0 unless 0 < x.
inline void subtractBackground(double* m, const double* b, size_t n) {
    size_t k = 0;
#if defined(__SSE2__)
    const __m128d factor = _mm_set1_pd(2.5), zero = _mm_setzero_pd();
    // MAXPD gives its second operand unless the first is greater: exactly max(0, x).
    for (; k + 2 <= n; k += 2)
        _mm_storeu_pd(m + k, _mm_max_pd(_mm_sub_pd(_mm_loadu_pd(m + k), _mm_mul_pd(factor, _mm_loadu_pd(b + k))), zero));
#endif
    for (; k < n; ++k) m[k] = std::max(0.0, m[k] - 2.5 * b[k]);
}

// The smallest positive value (infinity when there is none) and the largest value
// (0 when none is positive) of n values that are never negative.
inline void positiveRange(const double* v, size_t n, double& lowest, double& highest) {
    double low = std::numeric_limits<double>::infinity(), high = 0.0;
    size_t k = 0;
#if defined(__SSE2__)
    const __m128d inf = _mm_set1_pd(std::numeric_limits<double>::infinity()), zero = _mm_setzero_pd();
    __m128d lows = inf, highs = zero;
    for (; k + 2 <= n; k += 2) {
        const __m128d x = _mm_loadu_pd(v + k);
        const __m128d positive = _mm_cmpgt_pd(x, zero);
        lows = _mm_min_pd(lows, _mm_or_pd(_mm_and_pd(positive, x), _mm_andnot_pd(positive, inf)));
        highs = _mm_max_pd(highs, _mm_and_pd(positive, x));
    }
    double l[2], h[2];
    _mm_storeu_pd(l, lows);
    _mm_storeu_pd(h, highs);
    low = std::min(l[0], l[1]);
    high = std::max(h[0], h[1]);
#endif
    for (; k < n; ++k) {
        if (!(v[k] > 0.0)) continue;
        low = std::min(low, v[k]);
        high = std::max(high, v[k]);
    }
    lowest = low;
    highest = high;
}

}  // namespace kalderin::spectrumloops
