// Finding Kalderin.dll and its four functions, as every Windows host does: the DLL
// beside the program, the functions by their decorated stdcall names.
#include "tools/EngineLibrary.h"

#include <windows.h>

namespace tool {

std::string engineLibraryBesideProgram() {
    char self[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path(self, n < MAX_PATH ? n : 0);
    const size_t slash = path.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "Kalderin.dll";
}

namespace {
template <typename Fn>
Fn lookUp(HMODULE library, const char* decorated) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, decorated)));
}
}  // namespace

EngineFunctions lookUpEngineFunctions(void* module) {
    auto library = static_cast<HMODULE>(module);
    EngineFunctions f;
    f.process = lookUp<Kalderin_process_fn>(library, "_Kalderin_process@4");
    f.getSequence = lookUp<Kalderin_get_sequence_fn>(library, "_Kalderin_get_sequence@4");
    f.percents = lookUp<Kalderin_process_percents_fn>(library, "_Kalderin_process_percents@0");
    f.cancel = lookUp<Kalderin_cancel_process_fn>(library, "_Kalderin_cancel_process@0");
    return f;
}

}  // namespace tool
