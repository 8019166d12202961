// On Windows the tool loads Kalderin.dll from its own folder and finds the four
// functions by their decorated stdcall names.
#include "tools/EngineLibrary.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace tool {

namespace {

EngineFunctions load() {
    const std::string path = engineLibraryBesideProgram();
    HMODULE library = LoadLibraryA(path.c_str());
    if (!library) {
        std::fprintf(stderr, "kalderin: cannot load %s\n", path.c_str());
        std::exit(2);
    }
    const EngineFunctions f = lookUpEngineFunctions(library);
    if (!f.complete()) {
        std::fprintf(stderr, "kalderin: %s lacks one of the four engine functions\n", path.c_str());
        std::exit(2);
    }
    return f;
}

}  // namespace

const EngineFunctions& engine() {
    static const EngineFunctions functions = load();
    return functions;
}

}  // namespace tool
