// The library's exported functions and its load-time start-up.
#include "api/Kalderin.h"

#include "api/Engine.h"
#include "api/EngineState.h"

namespace kalderin {
// Start-up never stops the host: a failure leaves the engine with an empty store.
static void attachQuietly() {
    try {
        onLibraryAttach();
    } catch (...) {
    }
}
}  // namespace kalderin

#ifdef _WIN32
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) kalderin::attachQuietly();
    return TRUE;
}
#else
__attribute__((constructor)) static void kalderinAttach() { kalderin::attachQuietly(); }
#endif

extern "C" {

// Nothing may escape to the host: even copying the path can fail for want of memory.
KALDERIN_API int KALDERIN_CALL Kalderin_process(const char* path) {
    try {
        return kalderin::processFile(path);
    } catch (...) {
        return -1;
    }
}

KALDERIN_API const char* KALDERIN_CALL Kalderin_get_sequence(const char* path) {
    try {
        return kalderin::getSequence(path);
    } catch (...) {
        return "";
    }
}

KALDERIN_API int KALDERIN_CALL Kalderin_process_percents(void) { return kalderin::processPercents(); }

KALDERIN_API void KALDERIN_CALL Kalderin_cancel_process(void) { kalderin::cancelProcess(); }

}  // extern "C"
