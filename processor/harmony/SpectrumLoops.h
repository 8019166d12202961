// The per-bin loops of the grid-frame spectra, four doubles at a time: AVX where the
// processor has it, SSE2 pairs or single values elsewhere. Each value gets exactly the
// operations, in the same order, of the plain statement given with each function.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>

namespace kalderin::spectrumloops {

// out[k] = double(s[k]) * w[k], or double(s[k]) without a window, for k < n.
void samplesTimesWindow(const int32_t* s, const double* w, int32_t n, double* out);

// out[k] = sqrt(re_k * re_k + im_k * im_k) / divisor for bins k = from..to-1.
void magnitudesOver(const std::complex<double>* bins, int from, int to, double divisor, double* out);

// m[k] = max(0.0, m[k] - 2.5 * b[k]), where max(0, x) is x only when 0 < x.
void subtractBackground(double* m, const double* b, size_t n);

// The smallest positive value (infinity when there is none) and the largest value
// (0 when none is positive) of n values that are never negative.
void positiveRange(const double* v, size_t n, double& lowest, double& highest);

// out[k] = value + (next - value) * double(k - from) / double(to - from) for from < k < to.
void interpolate(double value, double next, int64_t from, int64_t to, double* out);

// out[j] = the largest of m[16j .. 16j+15] (fewer at the end), for values never NaN.
void blockMaxima16(const double* m, size_t n, double* out);

}  // namespace kalderin::spectrumloops
