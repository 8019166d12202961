/*
 * Records the CD layer's last failure for the whole process: setLastError stores the code and the
 * ASPI status in relaxed atomics and returns the code, and the readers load them back.
 */
#include "audio/cd/CdErrors.h"

#include <atomic>

namespace kalderin::cd {

namespace {
std::atomic<int> g_lastError{0};
std::atomic<uint8_t> g_lastStatus{0};
}  // namespace

int setLastError(int code, uint8_t aspiStatus) {
    g_lastStatus.store(aspiStatus, std::memory_order_relaxed);
    g_lastError.store(code, std::memory_order_relaxed);
    return code;
}

// Clearing stores code 0 and status 0, so after a successful step lastError reads 0.
void clearLastError() { setLastError(0, 0); }
int lastError() { return g_lastError.load(std::memory_order_relaxed); }
uint8_t lastAspiStatus() { return g_lastStatus.load(std::memory_order_relaxed); }

}  // namespace kalderin::cd
