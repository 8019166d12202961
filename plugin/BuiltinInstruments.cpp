// Loading of the built-in instrument recordings.
#include "plugin/BuiltinInstruments.h"

namespace vantor {

void loadBuiltinInstruments(PluginState& state) {
    for (int patch = 0; patch < kPatchCount; ++patch) {
        const RawRecording raw = builtinRecording(patch);
        state.recordings[static_cast<size_t>(patch)].load(kPatches[static_cast<size_t>(patch)], raw.bytes, raw.size);
    }
}

}  // namespace vantor
