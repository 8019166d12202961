// Eight floats (or four doubles) side by side, loaded from and stored to plain arrays.
// Loops written with them run as AVX where the processor has it and, elsewhere, as
// pairs of SSE2 halves: the same operation on every value either way, so the same
// numbers. The AVX variant is left out of Windows builds, whose compiler cannot keep
// the stack aligned for it.
#pragma once

#include <cstring>

namespace kalderin {

typedef float FloatLanes8 __attribute__((vector_size(32)));
typedef double DoubleLanes4 __attribute__((vector_size(32)));

// These helpers are always inlined, never an interface between compiled units, so the
// note that their calling convention depends on AVX does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

inline FloatLanes8 loadLanes(const float* p) {
    FloatLanes8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void storeLanes(float* p, const FloatLanes8& v) { std::memcpy(p, &v, sizeof v); }
inline DoubleLanes4 loadLanes(const double* p) {
    DoubleLanes4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void storeLanes(double* p, const DoubleLanes4& v) { std::memcpy(p, &v, sizeof v); }
#pragma GCC diagnostic pop

// Whether loops made after this call may take their AVX variant. Always on in the
// engine; tests turn it off to run the SSE2 form on an AVX processor too.
inline bool avxVariantsAllowed = true;

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && !defined(_WIN32)
#define KALDERIN_AVX_VARIANT __attribute__((target("avx")))
inline bool processorRunsAvx() { return avxVariantsAllowed && __builtin_cpu_supports("avx"); }
#else
#define KALDERIN_AVX_VARIANT
inline bool processorRunsAvx() { return false; }
#endif

}  // namespace kalderin
