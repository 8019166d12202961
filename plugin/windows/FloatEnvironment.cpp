// The floating-point settings the mix is computed under.
#include "plugin/windows/FloatEnvironment.h"

#include <xmmintrin.h>

namespace vantor::windows {

namespace {

// Precision-control and rounding-control fields of the x87 control word, cleared before the 64-bit
// precision value is put in.
constexpr uint16_t kX87PrecisionAndRounding = 0x0F00;
constexpr uint16_t kX87Precision64 = 0x0300;  // rounding bits 0: to nearest
// Clearing these MXCSR rounding bits gives round-to-nearest.
constexpr uint32_t kSseRounding = 0x6000;
constexpr uint32_t kSseFlushToZero = 0x8000;
constexpr uint32_t kSseDenormalsAreZero = 0x0040;

uint16_t x87Control() {
    uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

void setX87Control(uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word)); }

}  // namespace

// Saves both control words before changing them so the destructor restores exactly the host's;
// only the named fields change, and the exception masks stay.
FloatEnvironmentGuard::FloatEnvironmentGuard() : x87Control_(x87Control()), sseControl_(_mm_getcsr()) {
    setX87Control(static_cast<uint16_t>((x87Control_ & ~kX87PrecisionAndRounding) | kX87Precision64));
    _mm_setcsr(sseControl_ & ~(kSseRounding | kSseFlushToZero | kSseDenormalsAreZero));
}

FloatEnvironmentGuard::~FloatEnvironmentGuard() {
    setX87Control(x87Control_);
    _mm_setcsr(sseControl_);
}

}  // namespace vantor::windows
