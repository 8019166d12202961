// On Windows the tool loads Kalderin.dll from its own folder and finds the four
// functions by their decorated stdcall names.
#include "tools/EngineLibrary.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tool {

namespace {

std::string libraryBesideProgram() {
    char self[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path(self, n < MAX_PATH ? n : 0);
    const size_t slash = path.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "Kalderin.dll";
}

template <typename Fn>
Fn lookUp(HMODULE library, const char* decorated) {
    FARPROC address = GetProcAddress(library, decorated);
    if (!address) {
        std::fprintf(stderr, "kalderin: Kalderin.dll has no function %s\n", decorated);
        std::exit(2);
    }
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(address));
}

EngineFunctions load() {
    const std::string path = libraryBesideProgram();
    HMODULE library = LoadLibraryA(path.c_str());
    if (!library) {
        std::fprintf(stderr, "kalderin: cannot load %s\n", path.c_str());
        std::exit(2);
    }
    EngineFunctions f;
    f.process = lookUp<Kalderin_process_fn>(library, "_Kalderin_process@4");
    f.getSequence = lookUp<Kalderin_get_sequence_fn>(library, "_Kalderin_get_sequence@4");
    f.percents = lookUp<Kalderin_process_percents_fn>(library, "_Kalderin_process_percents@0");
    f.cancel = lookUp<Kalderin_cancel_process_fn>(library, "_Kalderin_cancel_process@0");
    return f;
}

}  // namespace

const EngineFunctions& engine() {
    static const EngineFunctions functions = load();
    return functions;
}

}  // namespace tool
