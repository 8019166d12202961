// The library's exported functions and its load-time start-up.
#include "api/Kalderin.h"

#include "api/Engine.h"
#include "api/EngineState.h"

#ifdef _WIN32
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) kalderin::onLibraryAttach();
    return TRUE;
}
#else
__attribute__((constructor)) static void kalderinAttach() { kalderin::onLibraryAttach(); }
#endif

extern "C" {

KALDERIN_API int KALDERIN_CALL Kalderin_process(const char* path) { return kalderin::processFile(path); }

KALDERIN_API const char* KALDERIN_CALL Kalderin_get_sequence(const char* path) {
    return kalderin::getSequence(path);
}

KALDERIN_API int KALDERIN_CALL Kalderin_process_percents(void) { return kalderin::processPercents(); }

KALDERIN_API void KALDERIN_CALL Kalderin_cancel_process(void) { kalderin::cancelProcess(); }

}  // extern "C"
