/*
 * Each spectral loop is written once as an always-inlined helper over four-lane values. It is then
 * compiled twice: as a Plain wrapper with the default instructions, and, when
 * KALDERIN_HAVE_AVX_INTRINSICS is defined, as an Avx wrapper marked KALDERIN_AVX_VARIANT. The
 * public functions choose between the two on every call through avx(). magnitudesOver has
 * hand-written SSE2 and AVX bodies instead. Every loop ends with a scalar tail for the values left
 * over after the last full group.
 */
#include "harmony/SpectrumLoops.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "analysis/WideLanes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Four-lane values pass only between inlined helpers here, never across compiled units.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace kalderin::spectrumloops {

namespace {

// Four int32 values in 16 bytes, filled by memcpy so that s + k needs no particular alignment.
typedef int32_t IntLanes4 __attribute__((vector_size(16)));
#define ALWAYS_INLINE inline __attribute__((always_inline))

// A null w means no window, and the samples are only converted. Example n = 7: the lanes handle
// 0..3 and the scalar tail handles 4..6.
ALWAYS_INLINE void samplesTimesWindowLanes(const int32_t* s, const double* w, int32_t n, double* out) {
    int32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        IntLanes4 four;
        std::memcpy(&four, s + k, sizeof four);
        const DoubleLanes4 x = __builtin_convertvector(four, DoubleLanes4);
        storeLanes(out + k, w ? x * loadLanes(w + k) : x);
    }
    for (; k < n; ++k) out[k] = w ? static_cast<double>(s[k]) * w[k] : static_cast<double>(s[k]);
}

// The lane select zero < x ? x : zero gives 0 for x <= 0 and for NaN. That matches std::max(0.0,
// x), which returns x only when 0 < x.
ALWAYS_INLINE void subtractBackgroundLanes(double* m, const double* b, size_t n) {
    const DoubleLanes4 factor = {2.5, 2.5, 2.5, 2.5}, zero = {};
    size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const DoubleLanes4 x = loadLanes(m + k) - factor * loadLanes(b + k);
        storeLanes(m + k, zero < x ? x : zero);
    }
    for (; k < n; ++k) m[k] = std::max(0.0, m[k] - 2.5 * b[k]);
}

// Lanes that are not positive are replaced by infinity before the minimum, so they never win, and
// highs start at 0. The four lanes are reduced before the scalar tail, which continues from those
// results. Example v = {0, 3, 1, 0, 5}: the lanes give low 1 and high 3, and the tail raises high
// to 5. With n = 0 the results are infinity and 0.
ALWAYS_INLINE void positiveRangeLanes(const double* v, size_t n, double& lowest, double& highest) {
    const double inf = std::numeric_limits<double>::infinity();
    const DoubleLanes4 zero = {}, infs = {inf, inf, inf, inf};
    DoubleLanes4 lows = infs, highs = zero;
    size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const DoubleLanes4 x = loadLanes(v + k);
        const DoubleLanes4 positive = zero < x ? x : infs;
        lows = positive < lows ? positive : lows;
        highs = highs < x ? x : highs;
    }
    double low = inf, high = 0.0;
    for (int lane = 0; lane < 4; ++lane) {
        low = std::min(low, lows[lane]);
        high = std::max(high, highs[lane]);
    }
    for (; k < n; ++k) {
        if (!(v[k] > 0.0)) continue;
        low = std::min(low, v[k]);
        high = std::max(high, v[k]);
    }
    lowest = low;
    highest = high;
}

// Fills out[from+1 .. to-1] along the line from value at from to next at to, leaving both ends
// unwritten. Each lane multiplies by the step before dividing by the span, as the tail does.
// Example: value 2, next 6, from 0, to 4 give 3, 4, 5.
ALWAYS_INLINE void interpolateLanes(double value, double next, int64_t from, int64_t to, double* out) {
    const double span = static_cast<double>(to - from);
    const double rise = next - value;
    int64_t k = from + 1;
    const DoubleLanes4 values = {value, value, value, value}, rises = {rise, rise, rise, rise},
                       spans = {span, span, span, span};
    for (; k + 4 <= to; k += 4) {
        const double t = static_cast<double>(k - from);
        const DoubleLanes4 steps = {t, t + 1.0, t + 2.0, t + 3.0};  // small whole numbers: exact
        storeLanes(out + k, values + rises * steps / spans);
    }
    for (; k < to; ++k) out[k] = value + rise * static_cast<double>(k - from) / span;
}

// out[j] is the maximum of m[16j .. 16j+15]. A final partial block takes the maximum of what
// remains, so out needs ceil(n/16) entries. Example n = 40: two full blocks, then m[32..39].
ALWAYS_INLINE void blockMaxima16Lanes(const double* m, size_t n, double* out) {
    size_t j = 0;
    for (; 16 * j + 16 <= n; ++j) {
        const double* block = m + 16 * j;
        DoubleLanes4 a = loadLanes(block), b = loadLanes(block + 4);
        const DoubleLanes4 c = loadLanes(block + 8), d = loadLanes(block + 12);
        a = a < b ? b : a;
        const DoubleLanes4 e = c < d ? d : c;
        a = a < e ? e : a;
        out[j] = std::max(std::max(a[0], a[1]), std::max(a[2], a[3]));
    }
    for (; 16 * j < n; ++j) {
        double top = m[16 * j];
        for (size_t b = 16 * j + 1; b < std::min(n, 16 * j + 16); ++b) top = std::max(top, m[b]);
        out[j] = top;
    }
}

void samplesTimesWindowPlain(const int32_t* s, const double* w, int32_t n, double* out) {
    samplesTimesWindowLanes(s, w, n, out);
}
void subtractBackgroundPlain(double* m, const double* b, size_t n) { subtractBackgroundLanes(m, b, n); }
void positiveRangePlain(const double* v, size_t n, double& lowest, double& highest) {
    positiveRangeLanes(v, n, lowest, highest);
}
void interpolatePlain(double value, double next, int64_t from, int64_t to, double* out) {
    interpolateLanes(value, next, from, to, out);
}
void blockMaxima16Plain(const double* m, size_t n, double* out) { blockMaxima16Lanes(m, n, out); }

// Two bins per step. std::complex<double> stores the real part and then the imaginary part, so
// unpacklo and unpackhi gather both real parts and both imaginary parts. An odd count finishes in
// the scalar loop.
void magnitudesOverPlain(const std::complex<double>* bins, int from, int to, double divisor, double* out) {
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

#if defined(KALDERIN_HAVE_AVX_INTRINSICS)
// The same inlined bodies compiled as the AVX variants, so one build serves processors with and
// without AVX.
KALDERIN_AVX_VARIANT void samplesTimesWindowAvx(const int32_t* s, const double* w, int32_t n, double* out) {
    samplesTimesWindowLanes(s, w, n, out);
}
KALDERIN_AVX_VARIANT void subtractBackgroundAvx(double* m, const double* b, size_t n) {
    subtractBackgroundLanes(m, b, n);
}
KALDERIN_AVX_VARIANT void positiveRangeAvx(const double* v, size_t n, double& lowest, double& highest) {
    positiveRangeLanes(v, n, lowest, highest);
}
KALDERIN_AVX_VARIANT void interpolateAvx(double value, double next, int64_t from, int64_t to, double* out) {
    interpolateLanes(value, next, from, to, out);
}
KALDERIN_AVX_VARIANT void blockMaxima16Avx(const double* m, size_t n, double* out) { blockMaxima16Lanes(m, n, out); }

// Four bins per step. The 128-bit half permutes pair bins k, k+2 and k+1, k+3, so that the
// per-half unpacklo and unpackhi then yield re and im for k..k+3 in order.
KALDERIN_AVX_VARIANT void magnitudesOverAvx(const std::complex<double>* bins, int from, int to, double divisor,
                                            double* out) {
    int k = from;
    const double* d = reinterpret_cast<const double*>(bins);
    const __m256d div = _mm256_set1_pd(divisor);
    for (; k + 4 <= to; k += 4) {
        const __m256d a = _mm256_loadu_pd(d + 2 * k);      // re_k, im_k, re_k+1, im_k+1
        const __m256d b = _mm256_loadu_pd(d + 2 * k + 4);  // re_k+2, im_k+2, re_k+3, im_k+3
        const __m256d even = _mm256_permute2f128_pd(a, b, 0x20);  // re_k, im_k, re_k+2, im_k+2
        const __m256d odd = _mm256_permute2f128_pd(a, b, 0x31);   // re_k+1, im_k+1, re_k+3, im_k+3
        const __m256d re = _mm256_unpacklo_pd(even, odd), im = _mm256_unpackhi_pd(even, odd);
        const __m256d power = _mm256_add_pd(_mm256_mul_pd(re, re), _mm256_mul_pd(im, im));
        _mm256_storeu_pd(out + k, _mm256_div_pd(_mm256_sqrt_pd(power), div));
    }
    for (; k < to; ++k) {
        const double re = bins[k].real(), im = bins[k].imag();
        out[k] = std::sqrt(re * re + im * im) / divisor;
    }
}
#endif

#if defined(KALDERIN_HAVE_AVX_INTRINSICS)
// Asked again on every call of a dispatched function.
bool avx() { return processorRunsAvx(); }
#endif

}  // namespace

#if defined(KALDERIN_HAVE_AVX_INTRINSICS)
// Pastes the suffix onto the name, so samplesTimesWindow becomes samplesTimesWindowAvx or
// samplesTimesWindowPlain. Without AVX intrinsics only the Plain variant exists.
#define KALDERIN_CHOOSE(name, ...) (avx() ? name##Avx(__VA_ARGS__) : name##Plain(__VA_ARGS__))
#else
#define KALDERIN_CHOOSE(name, ...) name##Plain(__VA_ARGS__)
#endif

void samplesTimesWindow(const int32_t* s, const double* w, int32_t n, double* out) {
    KALDERIN_CHOOSE(samplesTimesWindow, s, w, n, out);
}
void magnitudesOver(const std::complex<double>* bins, int from, int to, double divisor, double* out) {
    KALDERIN_CHOOSE(magnitudesOver, bins, from, to, divisor, out);
}
void subtractBackground(double* m, const double* b, size_t n) { KALDERIN_CHOOSE(subtractBackground, m, b, n); }
void positiveRange(const double* v, size_t n, double& lowest, double& highest) {
    KALDERIN_CHOOSE(positiveRange, v, n, lowest, highest);
}
// With to <= from + 1 nothing is written.
void interpolate(double value, double next, int64_t from, int64_t to, double* out) {
    KALDERIN_CHOOSE(interpolate, value, next, from, to, out);
}
void blockMaxima16(const double* m, size_t n, double* out) { KALDERIN_CHOOSE(blockMaxima16, m, n, out); }

}  // namespace kalderin::spectrumloops
