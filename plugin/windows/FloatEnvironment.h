// The floating-point settings the mix is computed under, whatever the host left behind.
#pragma once

#include <cstdint>

namespace vantor::windows {

// For its lifetime: x87 at 64-bit precision (the phase step's extended precision) and
// round-to-nearest, SSE round-to-nearest without flush-to-zero or denormals-are-zero; the
// host's settings come back at the end. Players built with Microsoft's runtime run the x87
// at 53-bit precision, which would round the phase differently from the other builds.
class FloatEnvironmentGuard {
public:
    FloatEnvironmentGuard();
    ~FloatEnvironmentGuard();
    FloatEnvironmentGuard(const FloatEnvironmentGuard&) = delete;
    FloatEnvironmentGuard& operator=(const FloatEnvironmentGuard&) = delete;

private:
    uint16_t x87Control_;
    uint32_t sseControl_;
};

}  // namespace vantor::windows
