// On Linux the tool links the engine's shared library: the loader binds the exports.
#include "tools/EngineLibrary.h"

namespace tool {

const EngineFunctions& engine() {
    static const EngineFunctions functions{Kalderin_process, Kalderin_get_sequence, Kalderin_process_percents,
                                           Kalderin_cancel_process};
    return functions;
}

}  // namespace tool
