// The engine's four functions as the tool reaches them: through the Linux library's
// dynamic symbols, or on Windows by loading Kalderin.dll and looking up the
// decorated names, as any Windows host does.
#pragma once

#include <string>

#include "processor/api/Kalderin.h"

namespace tool {

struct EngineFunctions {
    Kalderin_process_fn process = nullptr;
    Kalderin_get_sequence_fn getSequence = nullptr;
    Kalderin_process_percents_fn percents = nullptr;
    Kalderin_cancel_process_fn cancel = nullptr;

    bool complete() const { return process && getSequence && percents && cancel; }
};

// The loaded engine. When it cannot be loaded the tool says so and exits with status 2.
const EngineFunctions& engine();

#ifdef _WIN32
// Kalderin.dll in the running program's folder.
std::string engineLibraryBesideProgram();
// The four functions of a loaded Kalderin.dll (a module handle), null where one is missing.
EngineFunctions lookUpEngineFunctions(void* module);
#endif

}  // namespace tool
